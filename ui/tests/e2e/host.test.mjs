// The page against the real commands, through the loopback host.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { e2e_suite } from "../support/e2e.mjs";

const suite = e2e_suite();
const { skip, cleanups } = suite;

/** A temporary home; `settings` become its launcher.json, `install` the install.json of its install folder. */
function make_home({ settings, install } = {}) {
  const home = mkdtempSync(join(tmpdir(), "q2-page-e2e-"));
  cleanups.push(() => rmSync(home, { recursive: true, force: true }));
  const data = join(home, "Library/Application Support/quorvane2-recomp");
  mkdirSync(data, { recursive: true });
  const install_dir = join(data, "install");
  if (install) {
    mkdirSync(install_dir, { recursive: true });
    writeFileSync(join(install_dir, "install.json"), JSON.stringify(install));
  }
  if (settings) writeFileSync(join(data, "launcher.json"), JSON.stringify({ installDir: install_dir, ...settings }));
  return { home, data };
}

async function open_page(home, env = {}) {
  return (await suite.open_host_page({ home, env })).page;
}

test("settings with uiLang en and a built install: English texts and the install's title on home", { skip }, async () => {
  const { home } = make_home({
    settings: { uiLang: "en" },
    install: { title: "quORVANE 2 Test Build", app_ver: "01.03", built_at: "2025-03-01 10:20:30", port_commit: "abc1234" },
  });
  const page = await open_page(home);
  assert.equal(await page.getAttribute("html", "lang"), "en");
  assert.equal(await page.textContent('.nav[data-view="home"] span'), "Home");
  assert.equal(await page.evaluate(() => document.querySelector("section.view.active").id), "view-home");
  assert.equal(await page.textContent("#game-title"), "quORVANE 2 Test Build");
  assert.equal(await page.textContent("#game-id"), "QZRV41729 · Version 01.03");
  assert.equal(await page.inputValue("#ui-lang"), "en");
});

test("a fresh home: Brazilian Portuguese, no install, Advanced > Install", { skip }, async () => {
  const { home } = make_home();
  const page = await open_page(home);
  assert.equal(await page.getAttribute("html", "lang"), "pt-BR");
  assert.equal(await page.evaluate(() => document.querySelector("section.view.active").id), "view-advanced");
  assert.equal(await page.evaluate(() => document.querySelector(".tab-panel.active").id), "tab-install");
  assert.equal(await page.textContent("#game-title"), "quORVANE 2");
  assert.ok(!(await page.locator("#not-installed").evaluate((el) => el.classList.contains("hidden"))));
});

test("switching the language saves it into launcher.json", { skip }, async () => {
  const { home, data } = make_home({ settings: { uiLang: "pt-BR", gameLang: "en" } });
  const page = await open_page(home);
  // The autosave indicator turns to "saving" once the launcher has answered the save.
  await page.evaluate(() => {
    const state = document.getElementById("save-state");
    window.__saved = false;
    new MutationObserver(() => (window.__saved ||= state.classList.contains("saving"))).observe(state, { attributes: true });
  });
  await page.selectOption("#ui-lang", "en");
  await page.waitForFunction(() => window.__saved, null, { timeout: 30000 });
  const saved = JSON.parse(readFileSync(join(data, "launcher.json"), "utf8"));
  assert.equal(saved.uiLang, "en");
  assert.equal(saved.gameLang, "en");
  assert.equal(Object.keys(saved).length, 57);
});

const repo = fileURLToPath(new URL("../../..", import.meta.url));

test("a rebuild of the stand-in port started from the page ends with the built install on home", { skip }, async () => {
  const { home, data } = make_home({ settings: { uiLang: "en" } });
  // What the stand-in's checks look for: the emulator's folder with the firmware.
  mkdirSync(join(home, "Library/Application Support/rpcs3/dev_flash"), { recursive: true });
  const copy = join(home, "Games", "QZRV41729");
  mkdirSync(copy, { recursive: true });
  const clt = join(home, "CommandLineTools");
  mkdirSync(clt);
  const page = await open_page(home, {
    QUORVANE2_REPO: join(repo, "tests/fixtures/port"),
    PATH: `${join(repo, "tests/fakes")}:/usr/bin:/bin`,
    FAKE_CLT_DIR: clt,
  });
  await page.waitForFunction(() => document.getElementById("prereq-summary").textContent === "all set", null, { timeout: 60000 });

  // The folder picker answers through the host's dialog stand-in.
  await page.evaluate((path) => fetch("/dialog/open", { method: "POST", body: JSON.stringify(path) }), copy);
  await page.click("#pick-game-dir");
  await page.waitForFunction((p) => document.getElementById("game-where").textContent === p, copy);

  await page.click("#start");
  await page.waitForFunction(
    () => document.getElementById("install-msg").textContent === "Done. The game is ready to play.",
    null,
    { timeout: 120000 },
  );
  const steps = await page.$$eval("#steps li", (items) => items.map((li) => li.className));
  assert.equal(steps.length, 11);
  assert.ok(steps.every((c) => c === "step-done" || c === "step-skip" || c === "step-up-to-date"), steps.join(", "));
  assert.ok((await page.textContent("#log")).includes("DONE"));
  assert.ok(existsSync(join(data, "install", "install.json")));

  await page.click('.nav[data-view="home"]');
  await page.waitForFunction(() => !document.getElementById("installed-actions").classList.contains("hidden"));
  assert.ok(await page.locator("#not-installed").evaluate((el) => el.classList.contains("hidden")));
  assert.equal(await page.textContent("#game-id"), "QZRV41729 · Version 01.03");
});
