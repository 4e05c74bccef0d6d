// Where a keyboard user's focus goes when a link switches the view and when a
// job (a rebuild, a Homebrew install, an update) starts and ends: never to the
// page's body, and with the ring a keyboard focus shows.
import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { default_answers, default_settings, emit, release, status_installed } from "../support/fake_bridge.mjs";

const open = page_suite();
const english = { ...default_settings, uiLang: "en" };
const with_copy = { ...english, gamePaths: ["/Games/QZRV41729"], installDir: "/Games/out" };

/** A newer release of the app, and the rebuild suggestion (the home bar's "Rebuild the game"). */
const new_release = {
  appVersion: "0.2.23", sourcesCommit: null, installedCommit: null, rebuildSuggested: false, disabled: false,
  checkedOnline: true, latestVersion: "0.3.0", latestUrl: "https://example.test/releases/tag/v0.3.0",
  latestNotes: null, latestDate: null, newerRelease: true, checkError: null, installBlocker: null, installedPending: null,
};
const rebuild_suggested = { ...new_release, sourcesCommit: "new1234", installedCommit: "old1234", rebuildSuggested: true, newerRelease: false };

const count_of = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).length, cmd);
const wait_calls = (page, cmd, n) => page.waitForFunction(([c, k]) => window.__calls.filter((x) => x.cmd === c).length >= k, [cmd, n]);

/** Whether the element holds the focus, and, when it does not, what does (for the message). */
function focus_on(page, selector) {
  return page.evaluate((s) => {
    const el = document.activeElement;
    if (el === document.querySelector(s)) return "";
    if (!el || el === document.body) return "the focus is on the body";
    return `the focus is on ${el.tagName.toLowerCase()}#${el.id} "${el.textContent.trim().slice(0, 40)}"`;
  }, selector);
}

/** Asserts where the focus is and that it shows the keyboard's glow. */
async function assert_focus(page, selector, what) {
  assert.equal(await focus_on(page, selector), "", `${what}: the focus is not on ${selector}`);
  const ring = await page.evaluate(() => getComputedStyle(document.activeElement).boxShadow);
  assert.match(ring, /rgba\(54, 214, 255/, `${what}: the focus on ${selector} shows no ring`);
}

/** Puts the focus on an element as a keyboard user does: Tab from the element before it. */
async function tab_to(page, selector) {
  await page.focus(selector);
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  assert.equal(await focus_on(page, selector), "", `Tab reaches ${selector}`);
}

const show_view = (page, view) => page.click(`.nav[data-view="${view}"]`);

test("a link that switches the view takes the keyboard's focus to what it opens", async () => {
  const page = await open({ answers: { get_settings: { ok: english } } });
  // The link, its text, where the focus lands (a view's heading, a section's heading or a tab's panel), what is shown.
  const links = [
    ['[data-go="graphics"]', "All graphics settings", "#view-graphics h1", "#view-graphics"],
    ["#go-saves", "Manage saves", "#saves-section h2", "#view-game"],
    ['[data-go="advanced:log"]', "View the game log", "#tab-log", "#tab-log"],
    ['[data-go="advanced:updates"]', "Updates", "#tab-updates", "#tab-updates"],
    ['[data-go="advanced:diagnostics"]', "How it works", "#tab-diagnostics", "#tab-diagnostics"],
    ["#go-install", "Install from my copy", "#tab-install", "#tab-install"],
  ];
  for (const [link, name, landing, shown] of links) {
    await show_view(page, "home");
    assert.ok(await page.locator('.nav[data-view="home"]').evaluate((el) => el === document.activeElement), "a clicked nav button keeps the focus");
    assert.equal(await page.textContent(link), name);
    await tab_to(page, link);
    await page.keyboard.press("Enter");
    await assert_focus(page, landing, link);
    assert.ok(await page.locator(shown).isVisible(), `${link} shows ${shown}`);
    // The next Tab goes on inside what was opened.
    await page.keyboard.press("Tab");
    assert.ok(await page.locator(shown).evaluate((place) => place.contains(document.activeElement)), `${link}: Tab leaves ${shown}`);
  }
});

test("a rebuild takes the keyboard's focus to Cancel for the whole run and gives it back when it ends", async () => {
  const page = await open({
    answers: {
      get_settings: { ok: with_copy },
      get_status: { ok: status_installed },
      check_updates: { ok: rebuild_suggested },
      start_rebuild: { ok: null },
      cancel_rebuild: { ok: null },
    },
  });
  // The view the button is on, the button, where the focus goes back after the run.
  const starts = [
    ["advanced", "#start", "#start"],
    ["advanced", "#dry-run", "#dry-run"],
    ["home", "#home-update-rebuild", "#start"],
  ];
  let runs = 0;
  for (const [view, button, back] of starts) {
    await show_view(page, view);
    await tab_to(page, button);
    await page.keyboard.press("Enter");
    await wait_calls(page, "start_rebuild", ++runs);
    await page.waitForSelector("#cancel:not(.hidden)");
    await assert_focus(page, "#cancel", `a run started from ${button}`);
    // Lines redraw the card; the focus stays.
    await emit(page, "rebuild-line", "PLAN 1 ppu run Translate");
    await emit(page, "rebuild-line", "PROGRESS ppu 1 starting");
    await page.waitForFunction(() => document.getElementById("log").textContent.includes("PROGRESS"));
    await assert_focus(page, "#cancel", `a run started from ${button}, after its lines`);
    await emit(page, "rebuild-exit", 0);
    await page.waitForSelector("#cancel.hidden", { state: "attached" });
    await assert_focus(page, back, `the end of a run started from ${button}`);
  }

  // A focus the user moved on during the run stays where it is, through the redraws and the end.
  await tab_to(page, "#start");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#cancel:not(.hidden)");
  await emit(page, "rebuild-line", "LOG first");
  await page.waitForSelector("#copy-log:visible");
  await page.keyboard.press("Tab");
  await assert_focus(page, "#copy-log", "Tab from Cancel");
  await emit(page, "rebuild-line", "LOG second");
  await page.waitForFunction(() => document.getElementById("log").textContent.endsWith("second"));
  await assert_focus(page, "#copy-log", "a redraw during the run");
  await emit(page, "rebuild-exit", 0);
  await page.waitForSelector("#cancel.hidden", { state: "attached" });
  await assert_focus(page, "#copy-log", "the end of the run");

  // Return on Cancel: the run ends, the focus goes back to Install.
  await tab_to(page, "#start");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#cancel:not(.hidden)");
  await page.keyboard.press("Enter");
  await wait_calls(page, "cancel_rebuild", 1);
  await emit(page, "rebuild-exit", -1);
  await page.waitForSelector("#cancel.hidden", { state: "attached" });
  await assert_focus(page, "#start", "the end of a cancelled run");
});

test("a focus the user moves while Rebuild the game waits for the launcher stays where the user put it", async () => {
  const page = await open({
    answers: {
      get_settings: { ok: with_copy },
      get_status: { ok: status_installed },
      check_updates: { ok: rebuild_suggested },
      start_rebuild: { ok: null, held: true },
    },
  });
  await tab_to(page, "#home-update-rebuild");
  await page.keyboard.press("Enter");
  await wait_calls(page, "start_rebuild", 1);
  await tab_to(page, "#detect");
  await release(page, "start_rebuild");
  await page.waitForSelector("#cancel:not(.hidden)");
  await assert_focus(page, "#detect", "a focus moved before the run started");
});

test("a click on Install leaves the focus alone, so a stray Space does not cancel the run", async () => {
  const page = await open({ answers: { get_settings: { ok: with_copy }, start_rebuild: { ok: null }, cancel_rebuild: { ok: null } } });
  await page.click("#start");
  await page.waitForSelector("#cancel:not(.hidden)");
  assert.notEqual(await focus_on(page, "#cancel"), "");
  await page.keyboard.press("Space");
  await page.keyboard.press("Enter");
  assert.equal(await count_of(page, "cancel_rebuild"), 0);
});

test("a Homebrew install takes the keyboard's focus to its Cancel, then back to the fix button or Check again", async () => {
  const base = default_answers.check_prereqs.ok;
  const missing = { ...base, ok: false, error: null, brewMissing: ["cmake"], checks: [{ level: "fail", name: "cmake", message: "cmake not found" }] };
  const page = await open({
    answers: {
      get_settings: { ok: english },
      // At start-up, after the failed install, after the one that ends well.
      check_prereqs: [{ ok: missing }, { ok: missing }, { ok: { ...base, ok: true, error: null } }],
      "plugin:dialog|message": { ok: true },
      install_brew: { ok: null },
      cancel_setup: { ok: null },
    },
  });
  await tab_to(page, "#prereq-fix");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#setup-cancel:not(.hidden)");
  await assert_focus(page, "#setup-cancel", "a running install");
  await page.keyboard.press("Enter");
  await wait_calls(page, "cancel_setup", 1);
  await emit(page, "setup-exit", -1);
  await wait_calls(page, "check_prereqs", 2);
  await page.waitForFunction(() => document.getElementById("prereq-msg").textContent === "");
  await assert_focus(page, "#prereq-fix", "a cancelled install, its tools still missing");

  await page.keyboard.press("Enter");
  await page.waitForSelector("#setup-cancel:not(.hidden)");
  await assert_focus(page, "#setup-cancel", "the second install");
  await emit(page, "setup-exit", 0);
  await page.waitForFunction(() => document.getElementById("prereq-summary").textContent === "all set");
  await assert_focus(page, "#prereq-recheck", "an install that brought every tool");
});

test("a re-check that draws the card anew moves a focus on a button it drops to the fix button or Check again", async () => {
  const base = default_answers.check_prereqs.ok;
  const checks = [{ level: "fail", name: "xcode-clt", message: "Xcode Command Line Tools not installed" }];
  const no_clt = { ...base, ok: false, error: null, clt: false, checks };
  const page = await open({
    clock: true,
    answers: {
      get_settings: { ok: english },
      check_prereqs: [{ ok: no_clt }, { ok: no_clt }, { ok: { ...base, ok: true, error: null } }],
      "plugin:dialog|message": { ok: true },
      install_clt: { ok: null },
    },
  });
  await tab_to(page, "#prereqs .check-actions button");
  await page.keyboard.press("Enter");
  await wait_calls(page, "install_clt", 1);
  await page.waitForFunction(() => document.getElementById("prereq-msg").textContent.startsWith("Follow"));
  // The re-checks every 15 s: the first draws the list anew, the second finds the tools and hides the fix button.
  await page.clock.runFor(15000);
  await wait_calls(page, "check_prereqs", 2);
  await page.waitForFunction(() => document.getElementById("prereq-msg").textContent === "");
  await assert_focus(page, "#prereq-fix", "a re-check that drops the check's button");
  await page.clock.runFor(15000);
  await page.waitForFunction(() => document.getElementById("prereq-summary").textContent === "all set");
  await assert_focus(page, "#prereq-recheck", "a re-check that hides the fix button");
});

test("Download and install takes the keyboard's focus to its progress bar, then to what the install left", async () => {
  // The home bar and the Updates tab: where the button is, its place.
  for (const [view, prefix, place] of [["home", "home-update", "#home-update"], ["advanced", "update", "#update-card"]]) {
    const page = await open({
      answers: {
        get_settings: { ok: english },
        get_status: { ok: status_installed },
        check_updates: { ok: new_release },
        install_update: [{ error: "the download failed: reset", held: true }, { ok: "0.3.0", held: true }],
      },
    });
    await show_view(page, view);
    if (view === "advanced") await page.click('.tab[data-tab="updates"]');
    const bar = `${place} [role="progressbar"]`;
    await tab_to(page, `#${prefix}-install`);
    await page.keyboard.press("Enter");
    await page.waitForSelector(`${place} .update-progress:not(.hidden)`);
    await assert_focus(page, bar, `${prefix}: a running install`);
    await emit(page, "update-progress", { downloaded: 683, total: 2048, phase: "download" });
    await release(page, "install_update");
    await page.waitForSelector(`${place} .update-progress.hidden`, { state: "attached" });
    await assert_focus(page, `#${prefix}-install`, `${prefix}: a failed install`);

    await page.keyboard.press("Enter");
    await page.waitForSelector(`${place} .update-progress:not(.hidden)`);
    await assert_focus(page, bar, `${prefix}: the second install`);
    await release(page, "install_update");
    await page.waitForSelector(`#${prefix}-restart:not(.hidden)`);
    await assert_focus(page, `#${prefix}-restart`, `${prefix}: an installed update`);
  }
});

test("Check again takes the keyboard's focus to the card's lines, where the answer shows", async () => {
  const page = await open({ answers: { get_settings: { ok: english }, check_updates: [{ ok: new_release }, { ok: new_release, held: true }] } });
  await show_view(page, "advanced");
  await page.click('.tab[data-tab="updates"]');
  await tab_to(page, "#update-check");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#update-check:disabled");
  await assert_focus(page, "#update-info", "a running check");
  await release(page, "check_updates");
  await page.waitForSelector("#update-check:enabled");
  await assert_focus(page, "#update-info", "a check that answered");
});
