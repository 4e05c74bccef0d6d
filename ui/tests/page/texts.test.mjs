import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { default_settings, status_installed } from "../support/fake_bridge.mjs";

const open = page_suite();

const text_of = (page, selector) => page.locator(selector).first().evaluate((el) => el.textContent);

test("the page loads in Brazilian Portuguese and stays so for any uiLang but exactly en", async () => {
  for (const uiLang of ["pt-BR", "fr", "", "EN"]) {
    const page = await open({ answers: { get_settings: { ok: { ...default_settings, uiLang } } } });
    assert.equal(await page.getAttribute("html", "lang"), "pt-BR");
    assert.equal(await text_of(page, '.nav[data-view="home"] span'), "Início");
    assert.equal(await page.inputValue("#ui-lang"), "pt-BR");
  }
});

test("uiLang en shows the English texts everywhere", async () => {
  const page = await open({ answers: { get_settings: { ok: { ...default_settings, uiLang: "en" } } } });
  assert.equal(await page.getAttribute("html", "lang"), "en");
  assert.equal(await text_of(page, '.nav[data-view="advanced"] span'), "Advanced");
  assert.equal(await text_of(page, '[data-i18n="home.notInstalled"]'), "The game is not installed yet");
  assert.equal(await page.getAttribute("#glog-filter", "placeholder"), "Filter lines…");
  assert.equal(await page.getAttribute("#steam-add", "title"), "Adds quORVANE 2 to your Steam library as a non-Steam game, to start it from Big Picture with the controller.");
  assert.equal(await page.inputValue("#ui-lang"), "en");
});

test("switching the language rewrites every text, placeholder and tooltip and keeps the icons", async () => {
  const page = await open();
  const snapshot = () =>
    page.evaluate(() => ({
      // The autosave indicator reads "Saved" for a moment after the language is saved: left out.
      texts: [...document.querySelectorAll("[data-i18n]:not(#save-state-text)")].map((el) => el.textContent),
      placeholders: [...document.querySelectorAll("[data-i18n-placeholder]")].map((el) => el.getAttribute("placeholder")),
      titles: [...document.querySelectorAll("[data-i18n-title]")].map((el) => el.getAttribute("title")),
      icons: document.querySelectorAll(".nav svg.ico use, #play svg use").length,
      lang: document.documentElement.lang,
    }));
  const before = await snapshot();
  await page.selectOption("#ui-lang", "en");
  const english = await snapshot();
  assert.equal(english.lang, "en");
  assert.equal(english.icons, before.icons);
  assert.ok(english.icons >= 8);
  const changed = english.texts.filter((t, i) => t !== before.texts[i]).length;
  assert.ok(changed > english.texts.length * 0.8, `only ${changed} of ${english.texts.length} texts changed`);
  assert.notDeepEqual(english.placeholders, before.placeholders);
  assert.notDeepEqual(english.titles, before.titles);
  assert.equal(await text_of(page, '.nav[data-view="game"] span'), "Game");

  await page.selectOption("#ui-lang", "pt-BR");
  const back = await snapshot();
  assert.deepEqual(back, before);
});

test("a language change is saved once, 250 ms after the last change, with the whole settings copy", async () => {
  const page = await open();
  // Records the indicator's states: it shows "saving" after the save, then returns to rest.
  await page.evaluate(() => {
    const state = document.getElementById("save-state");
    window.__indicator = [];
    new MutationObserver(() => window.__indicator.push(state.className)).observe(state, { attributes: true });
  });
  // Three changes in one go: on a loaded machine, changes made one by one could be further apart than the delay.
  await page.evaluate(() => {
    const select = document.getElementById("ui-lang");
    for (const value of ["en", "pt-BR", "en"]) {
      select.value = value;
      select.dispatchEvent(new Event("change"));
    }
  });
  // At rest again, every save the three changes could cause has been made.
  await page.waitForFunction(() => window.__indicator.join() === "save-state saving,save-state");
  const saves = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "save_settings"));
  assert.equal(saves.length, 1);
  assert.equal(saves[0].args.settings.uiLang, "en");
  assert.equal(Object.keys(saves[0].args.settings).length, Object.keys(default_settings).length);
});

test("texts from the launcher go in as text, never as markup", async () => {
  const hostile = '<img src=x onerror="window.__pwned=1"> $& {code}';
  const page = await open({ answers: { detect_rpcs3: { error: hostile }, play: { error: hostile }, get_status: { ok: (await import("../support/fake_bridge.mjs")).status_installed } } });
  await page.click("#play");
  await page.waitForFunction(() => document.getElementById("home-msg").textContent !== "");
  assert.equal(await text_of(page, "#home-msg"), hostile);
  assert.equal(await page.locator("#home-msg img").count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
});

test("a switch redraws the message lines in the new language with the same values; the launcher's texts stay", async () => {
  // One message line of each screen, set in Brazilian Portuguese by what the user did.
  const lines = [
    {
      id: "home-msg",
      act: (page) => page.click("#play"),
      portuguese: "Iniciando… log: /g/game.log Antes, foi feito um backup dos saves (2025-03-01_10-20-30).",
      english: "Starting… log: /g/game.log Saves backed up first (2025-03-01_10-20-30).",
    },
    {
      id: "prereq-msg",
      act: () => undefined, // the start-up check answers with an error
      portuguese: "Não foi possível fazer as verificações: rebuild.py --check-json said nothing",
      english: "Could not run the checks: rebuild.py --check-json said nothing",
    },
    {
      id: "install-msg-top",
      act: (page) => page.evaluate(() => document.getElementById("detect").click()),
      portuguese: "Instalação do QZRV41729 no RPCS3 não encontrada.",
      english: "RPCS3 install of QZRV41729 not found.",
    },
    {
      id: "install-msg",
      act: (page) => page.evaluate(() => document.getElementById("start").click()),
      portuguese: "a rebuild is already running",
      english: "a rebuild is already running",
    },
    {
      id: "saves-msg",
      act: (page) => page.evaluate(() => document.getElementById("saves-backup-all").click()),
      portuguese: "Backup feito: b7.",
      english: "Backed up: b7.",
    },
    {
      id: "controls-msg",
      act: (page) => page.evaluate(() => document.getElementById("controls-reset").click()),
      portuguese: "Layout padrão restaurado.",
      english: "Default layout restored.",
    },
    {
      id: "sc-info",
      act: (page) => page.evaluate(() => document.getElementById("sc-clear").click()),
      portuguese: "1.5 KB em 3 arquivo(s) — limpo",
      english: "1.5 KB in 3 file(s) — cleared",
    },
  ];
  const page = await open({
    answers: {
      get_settings: { ok: { ...default_settings, gamePaths: ["/Games/QZRV41729"] } },
      get_status: { ok: status_installed },
      check_prereqs: { ok: { supported: true, clt: true, checks: [], error: "rebuild.py --check-json said nothing" } },
      play: { ok: { log: "/g/game.log", backup: "2025-03-01_10-20-30", backupError: null, report: null } },
      start_rebuild: { error: "a rebuild is already running" },
      saves_backup: { ok: { id: "b7", created: 0, reason: "manual", source: "port", user: "", slots: [], size: 0, trophies: false } },
      save_input_map: { ok: "/Users/ana/input.toml" },
      shader_cache_clear: { ok: null },
    },
  });
  await page.evaluate(() => document.querySelector('.tab[data-tab="updates"]').click());
  await page.waitForFunction(() => document.getElementById("sc-info").textContent !== "");
  for (const line of lines) {
    await line.act(page);
    await page.waitForFunction(([id, text]) => document.getElementById(id).textContent === text, [line.id, line.portuguese]);
  }

  await page.selectOption("#ui-lang", "en");
  for (const line of lines) assert.equal(await text_of(page, `#${line.id}`), line.english, line.id);
  await page.selectOption("#ui-lang", "pt-BR");
  for (const line of lines) assert.equal(await text_of(page, `#${line.id}`), line.portuguese, line.id);
});
