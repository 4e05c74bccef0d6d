// The home view: its states, Play and Stop, the last save, the home links, the
// play shortcut, the Finder-icon row and the Steam buttons.
import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { calls, default_settings, emit, install_record, status_installed, status_not_installed } from "../support/fake_bridge.mjs";

const open = page_suite();
const english = { ok: { ...default_settings, uiLang: "en" } };
const hostile = "<b>x</b> $& $1 {code} {{e}}";

const hidden = (page, sel) => page.locator(sel).evaluate((el) => el.classList.contains("hidden"));
const has_class = (page, sel, cls) => page.locator(sel).evaluate((el, c) => el.classList.contains(c), cls);
const args_of = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const count_of = async (page, cmd) => (await calls(page)).filter((c) => c === cmd).length;
const wait_for_text = (page, sel, text) =>
  page.waitForFunction(([s, t]) => document.querySelector(s).textContent === t, [sel, text]);
const wait_for_call = (page, cmd, n = 1) =>
  page.waitForFunction(([c, k]) => window.__calls.filter((x) => x.cmd === c).length >= k, [cmd, n]);

/** What the home view shows of the game's state. */
async function home_state(page) {
  const list = page.locator("#status-list dd").first();
  return {
    actions: !(await hidden(page, "#installed-actions")),
    not_installed: !(await hidden(page, "#not-installed")),
    label: await page.textContent("#play-label"),
    stop: await has_class(page, "#play", "stop"),
    play_disabled: await page.locator("#play").isDisabled(),
    running_pill: !(await hidden(page, "#run-state")),
    state: await list.textContent(),
    state_class: await list.getAttribute("class"),
    unsupported: !(await hidden(page, "#home-unsupported")),
    go_install: !(await hidden(page, "#go-install")),
  };
}

/** Opens the home view again and waits until its refresh has drawn it (the update check starts after the drawing). */
async function refresh(page) {
  const before = await count_of(page, "check_updates");
  await page.click('.nav[data-view="home"]');
  await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === "check_updates").length > n, before);
}

test("the home view's states: no install, installed, running, unsupported, rebuilding", async () => {
  const base = { label: "Play", stop: false, play_disabled: false, running_pill: false, unsupported: false, go_install: true };
  // One page, one refresh per case; a rebuild flag stays raised, so rebuilding comes last.
  const cases = [
    ["no install", status_not_installed, { ...base, actions: false, not_installed: true, state: "Not installed", state_class: "warn-text" }],
    ["installed", status_installed, { ...base, actions: true, not_installed: false, state: "Installed", state_class: "ok-text" }],
    [
      "running",
      { ...status_installed, gameRunning: true },
      { ...base, actions: true, not_installed: false, label: "Stop", stop: true, running_pill: true, state: "Running", state_class: "ok-text" },
    ],
    [
      "unsupported",
      { ...status_installed, hostSupported: false },
      { ...base, actions: true, not_installed: false, play_disabled: true, state: "Installed", state_class: "ok-text", unsupported: true, go_install: false },
    ],
    [
      "rebuilding",
      { ...status_installed, rebuildRunning: true },
      { ...base, actions: true, not_installed: false, play_disabled: true, state: "Rebuilding…", state_class: "ok-text" },
    ],
  ];
  const page = await open({ answers: { get_settings: english, get_status: cases.map(([, status]) => ({ ok: status })) } });
  for (const [name, , expected] of cases) {
    if (name !== "no install") await refresh(page);
    assert.deepEqual(await home_state(page), expected, name);
  }
});

test("without an install the hero shows the plain title and no facts", async () => {
  const page = await open({ answers: { get_settings: english } });
  await page.click('.nav[data-view="home"]');
  assert.equal(await page.textContent("#game-title"), "quORVANE 2");
  assert.equal(await page.textContent("#game-id"), "");
  assert.equal(await page.textContent("#game-meta"), "");
  assert.ok(await hidden(page, "#cover"));
  assert.ok(await has_class(page, "#hero", "no-art"));
  const terms = await page.locator("#status-list dt").allTextContents();
  assert.deepEqual(terms, ["Game", "Folder"]);
});

test("art, version facts and the last save come from the status, as text", async () => {
  const pixel = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  const status = {
    ...status_installed,
    icon: pixel,
    background: pixel,
    installDir: "/Users/ana/Games/q2",
    install: { ...install_record, appVer: "", builtAt: "", portCommit: "" },
    lastSave: { title: "Main title", subtitle: hostile, detail: `Chapter 3\n\n${hostile}\n`, modified: 0, folder: "/s/SLOT00" },
  };
  const plain = { ...status, lastSave: { ...status.lastSave, subtitle: "", modified: 1700000000 } };
  const page = await open({ answers: { get_settings: english, get_status: [{ ok: status }, { ok: plain }, { ok: status_installed }] } });
  assert.ok(!(await hidden(page, "#cover")));
  assert.equal(await page.getAttribute("#cover", "src"), pixel);
  assert.ok(!(await has_class(page, "#hero", "no-art")));
  assert.match(await page.locator("#hero-art").evaluate((el) => el.style.backgroundImage), /^url\("data:image\/png;base64,/);
  assert.equal(await page.textContent("#game-id"), "QZRV41729");
  assert.equal(await page.textContent("#game-meta"), "");
  assert.deepEqual(await page.locator("#status-list dt").allTextContents(), ["Game", "Folder"]);
  assert.equal(await page.locator("#status-list dd").last().textContent(), "~/Games/q2");
  assert.equal(await page.textContent("#save-info strong"), hostile);
  const lines = await page.locator("#save-info p").allTextContents();
  assert.deepEqual(lines, [`Chapter 3 · ${hostile}`, ""]);
  assert.equal(await page.locator("#save-info b").count(), 0);

  // Without a subtitle the save's title stands in; without a save, "No save yet".
  await refresh(page);
  assert.equal(await page.textContent("#save-info strong"), "Main title");
  assert.notEqual(await page.locator("#save-info p").last().textContent(), "");
  await refresh(page);
  assert.equal(await page.textContent("#save-info"), "No save yet");
  assert.ok(await hidden(page, "#cover"));
  assert.ok(await has_class(page, "#hero", "no-art"));
});

test("Play starts the game; Stop asks it to stop and the button waits for game-exit", async () => {
  const started = { log: "/g/game.log", backup: "2025-01-01_10-00-00 $&", backupError: "disk {full}", report: null };
  const page = await open({
    answers: { get_settings: english, get_status: { ok: status_installed }, play: { ok: started }, stop_game: { ok: null } },
  });
  await page.click("#play");
  await wait_for_text(page, "#play-label", "Stop");
  assert.deepEqual(await args_of(page, "play"), [{ diagnostic: false }]);
  assert.equal(
    await page.textContent("#home-msg"),
    "Starting… log: /g/game.log Saves backed up first (2025-01-01_10-00-00 $&). The saves backup before playing failed: disk {full}",
  );
  assert.ok(!(await hidden(page, "#run-state")));
  assert.equal(await page.locator("#status-list dd").first().textContent(), "Running");

  await page.click("#play");
  await wait_for_call(page, "stop_game");
  assert.equal(await count_of(page, "play"), 1);
  assert.equal(await page.textContent("#play-label"), "Stop");

  await emit(page, "game-exit", 0);
  assert.equal(await page.textContent("#play-label"), "Play");
  assert.equal(await page.textContent("#home-msg"), "The game closed (code 0).");
  assert.ok(await hidden(page, "#run-state"));
});

test("a refused start or stop shows the launcher's text unchanged", async () => {
  const page = await open({
    answers: {
      get_settings: english,
      get_status: { ok: status_installed },
      play: [{ error: "the game is already running" }, { ok: { log: "/g/game.log", backup: null, backupError: null, report: "/r/s1" } }],
      stop_game: { error: hostile },
    },
  });
  await page.click("#play");
  await wait_for_text(page, "#home-msg", "the game is already running");
  assert.equal(await page.textContent("#play-label"), "Play");
  await page.click("#play");
  await wait_for_text(page, "#home-msg", "Started in debug mode. Session folder: /r/s1");
  await page.click("#play");
  await wait_for_text(page, "#home-msg", hostile);
  assert.equal(await page.textContent("#play-label"), "Stop");
});

test("while a rebuild runs Play stays disabled until rebuild-exit, whatever a refresh says", async () => {
  const page = await open({
    answers: { get_status: [{ ok: { ...status_installed, rebuildRunning: true } }, { ok: status_installed }] },
  });
  await page.click('.nav[data-view="home"]');
  await page.click('.nav[data-view="graphics"]');
  await page.click('.nav[data-view="home"]');
  // The update check starts once a refresh has drawn the home view.
  await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === "check_updates").length >= 3);
  assert.ok(await page.locator("#play").isDisabled());
  await emit(page, "rebuild-exit", 0);
  await page.waitForFunction(() => !document.getElementById("play").disabled);
});

test("the home links reveal the log, the last save or the saves folder, and open the saves section", async () => {
  const with_save = { ...status_installed, lastSave: { title: "t", subtitle: "", detail: "", modified: 0, folder: "/s/SLOT00" } };
  const page = await open({
    answers: {
      get_status: [{ ok: with_save }, { ok: status_installed }],
      log_paths: [{ ok: { game: "/g/game.log", saves: "/s" } }, { ok: { game: "/g/game.log", saves: "/s" } }, { ok: { game: "/g/game.log", saves: "/s" } }, { error: "boom" }],
      reveal: { ok: null },
    },
  });
  await page.click("#open-log");
  await wait_for_call(page, "reveal", 1);
  await page.click("#open-saves");
  await wait_for_call(page, "reveal", 2);
  // Without a last save, the saves folder.
  await refresh(page);
  await page.click("#open-saves");
  await wait_for_call(page, "reveal", 3);
  assert.deepEqual(await args_of(page, "reveal"), [{ path: "/g/game.log" }, { path: "/s/SLOT00" }, { path: "/s" }]);

  // A failing log_paths shows nothing and reveals nothing.
  await page.click("#open-log");
  await wait_for_call(page, "log_paths", 4);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
  assert.equal(await count_of(page, "reveal"), 3);
  assert.equal(await page.textContent("#home-msg"), "");

  await page.click("#go-saves");
  assert.equal(await page.evaluate(() => document.querySelector("section.view.active").id), "view-game");
});

test("the play shortcut shows only for a packaged app on macOS with an install, and reports its outcome", async () => {
  const bundle = { ...status_installed, appBundle: "/Applications/quORVANE 2.app" };
  const cases = [
    [status_installed, false],
    [{ ...bundle, appBundle: "" }, false],
    [{ ...bundle, os: "linux" }, false],
    [{ ...bundle, install: null }, false],
    [bundle, true],
  ];
  const refreshed = await open({ answers: { get_status: cases.map(([status]) => ({ ok: status })) } });
  for (const [index, [status, shown]] of cases.entries()) {
    if (index > 0) await refresh(refreshed);
    assert.equal(!(await hidden(refreshed, "#make-shortcut")), shown, JSON.stringify(status));
  }
  const page = await open({
    answers: {
      get_settings: english,
      get_status: { ok: bundle },
      create_play_shortcut: [{ ok: "/Users/ana/Desktop/Play quORVANE 2.app" }, { error: hostile }],
    },
  });
  await page.click("#make-shortcut");
  await page.waitForFunction(() => document.getElementById("home-msg").textContent.startsWith("Made "));
  assert.match(await page.textContent("#home-msg"), /^Made \/Users\/ana\/Desktop\/Play quORVANE 2\.app\. /);
  assert.ok(!(await page.locator("#make-shortcut").isDisabled()));
  await page.click("#make-shortcut");
  await wait_for_text(page, "#home-msg", `Could not make the shortcut: ${hostile}`);
});

test("the Finder-icon row follows the status and switches the icon", async () => {
  const bundle = { ...status_installed, appBundle: "/Applications/q.app", icon: "data:image/png;base64,AA==" };
  const cases = [
    [bundle, true],
    [{ ...bundle, appBundle: null }, false],
    [{ ...bundle, os: "linux" }, false],
    [{ ...bundle, icon: null }, false],
    [{ ...bundle, icon: null, finderIcon: true }, true],
  ];
  const refreshed = await open({ answers: { get_status: cases.map(([status]) => ({ ok: status })) } });
  for (const [index, [status, shown]] of cases.entries()) {
    if (index > 0) await refresh(refreshed);
    assert.equal(!(await hidden(refreshed, "#finder-icon-row")), shown, JSON.stringify(status));
  }
  const page = await open({
    answers: {
      get_settings: english,
      get_status: { ok: { ...bundle, finderIcon: true } },
      finder_icon: [{ ok: false }, { error: hostile }],
    },
  });
  await page.click('.nav[data-view="graphics"]');
  assert.equal(await page.textContent("#finder-icon"), "Give the app its own Finder icon back");
  assert.match(await page.textContent("#finder-icon-msg"), /^Also while the launcher is closed/);
  await page.click("#finder-icon");
  await wait_for_text(page, "#finder-icon-msg", "Done. Finder can take a moment to show it.");
  assert.equal(await page.textContent("#finder-icon"), "Use as the app's Finder icon");
  await page.click("#finder-icon");
  await wait_for_text(page, "#finder-icon-msg", `Could not change the icon: ${hostile}`);
  assert.deepEqual(await args_of(page, "finder_icon"), [{ set: false }, { set: true }]);
  assert.ok(!(await page.locator("#finder-icon").isDisabled()));
});
