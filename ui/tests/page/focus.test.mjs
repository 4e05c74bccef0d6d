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

/** Asserts where the focus is and that it shows the keyboard's glow (on a switch, its track's). */
async function assert_focus(page, selector, what) {
  assert.equal(await focus_on(page, selector), "", `${what}: the focus is not on ${selector}`);
  const ring = await page.evaluate(() => {
    const el = document.activeElement;
    return getComputedStyle(el.closest(".switch") ? el.nextElementSibling : el).boxShadow;
  });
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

/** Where the focused element is when it is not all in the window or something covers its centre, else "". */
function focus_out_of_sight(page) {
  return page.evaluate(async () => {
    // A view opened by the player slides in: measure where it comes to rest.
    await Promise.all(document.getAnimations().filter((a) => a.animationName === "view-in").map((a) => a.finished));
    const el = document.activeElement;
    const r = el.getBoundingClientRect();
    const inside = r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (inside && hit !== null && el.contains(hit)) return "";
    const at = `#${el.id} is at ${r.left},${r.top}-${r.right},${r.bottom} in a ${innerWidth}x${innerHeight} window`;
    return inside ? `${at}, under ${hit?.tagName.toLowerCase()}#${hit?.id}` : at;
  });
}

test("a keyboard Rebuild the game from another view keeps the focus in sight: Cancel during the run, Install after it", async () => {
  const windows = [{ width: 1100, height: 740 }, { width: 880, height: 600 }];
  // Where the button is, the button.
  const buttons = [
    [(page) => show_view(page, "home"), "#home-update-rebuild"],
    [
      async (page) => {
        await show_view(page, "advanced");
        await page.click('.tab[data-tab="updates"]');
      },
      "#update-rebuild",
    ],
  ];
  const failures = [];
  for (const viewport of windows) {
    for (const [reach, button] of buttons) {
      const what = `${button} at ${viewport.width}x${viewport.height}`;
      const page = await open({
        viewport,
        answers: {
          get_settings: { ok: with_copy },
          get_status: { ok: status_installed },
          check_updates: { ok: rebuild_suggested },
          start_rebuild: { ok: null },
        },
      });
      try {
        await reach(page);
        await tab_to(page, button);
        await page.keyboard.press("Enter");
        await page.waitForSelector("#cancel:not(.hidden)");
        await assert_focus(page, "#cancel", `${what}, a running rebuild`);
        const running = await focus_out_of_sight(page);
        assert.equal(running, "", `${what}, a running rebuild: ${running}`);
        await emit(page, "rebuild-exit", 0);
        await page.waitForSelector("#cancel.hidden", { state: "attached" });
        await assert_focus(page, "#start", `${what}, the end of the run`);
        const ended = await focus_out_of_sight(page);
        assert.equal(ended, "", `${what}, the end of the run: ${ended}`);
      } catch (e) {
        failures.push(e.message.split("\n")[0]);
      }
      await page.context().close();
    }
  }
  assert.deepEqual(failures, []);
});

/**
 * Samples the main area's scroll position as the page's own click handler of
 * Manage saves (a Return on it clicks it too) leaves it, then every frame until
 * it has not moved for 30 frames.
 */
async function start_sampling_saves_scroll(page) {
  await page.evaluate(() => {
    const main = document.getElementById("main");
    const samples = [];
    window.__scroll = { at_click: null, samples, settled: false };
    let still = 0;
    const sample = () => {
      const at = main.scrollTop;
      still = at === samples[samples.length - 1] ? still + 1 : 0;
      samples.push(at);
      if (still < 30) requestAnimationFrame(sample);
      else window.__scroll.settled = true;
    };
    // Registered after the page's handler, so it runs right after it.
    const from = document.getElementById("go-saves");
    from.addEventListener("click", () => {
      window.__scroll.at_click = main.scrollTop;
      requestAnimationFrame(sample);
    }, { once: true });
  });
}

test("Manage saves glides to the saves, from the keyboard as from a click, and the heading ends in sight, with a keyboard's focus", async () => {
  const windows = [{ width: 1100, height: 740 }, { width: 880, height: 600 }];
  // How the link is pressed, whether the focus is the keyboard's.
  const ways = [
    ["Return", true, async (page) => {
      await tab_to(page, "#go-saves");
      await page.keyboard.press("Enter");
    }],
    ["a click", false, (page) => page.click("#go-saves")],
  ];
  const failures = [];
  for (const viewport of windows) {
    for (const [how, by_keyboard, press] of ways) {
      const what = `${how} at ${viewport.width}x${viewport.height}`;
      const page = await open({ viewport, answers: { get_settings: { ok: english }, get_status: { ok: status_installed } } });
      try {
        await start_sampling_saves_scroll(page);
        await press(page);
        await page.waitForFunction(() => window.__scroll.settled);
        const { at_click, samples } = await page.evaluate(() => window.__scroll);
        // The switch puts the Game view at its top, where the glide starts: nothing may scroll at once.
        assert.equal(at_click, 0, `${what}: the main area jumped to ${at_click} at once`);
        const end = samples[samples.length - 1];
        assert.ok(end > 0, `${what}: the main area did not scroll`);
        const between = samples.filter((at) => at > 0 && at < end);
        assert.ok(between.length > 0, `${what}: no frame shows the way to ${end}: ${samples.join(" ")}`);

        const heading = await page.evaluate(async () => {
          await Promise.all(document.getAnimations().filter((a) => a.animationName === "view-in").map((a) => a.finished));
          const r = document.querySelector("#saves-section h2").getBoundingClientRect();
          return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth ? "" : `${r.left},${r.top}-${r.right},${r.bottom}`;
        });
        assert.equal(heading, "", `${what}: the saves heading ends out of the window`);
        if (by_keyboard) await assert_focus(page, "#saves-section h2", what);
      } catch (e) {
        failures.push(e.message.split("\n")[0]);
      }
      await page.context().close();
    }
  }
  assert.deepEqual(failures, []);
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

/** From now on the fake bridge answers `cmd` with `ok` (the call is still recorded). */
const answer_from_now = (page, cmd, ok) =>
  page.evaluate(([c, value]) => {
    const invoke = window.__bridge.invoke;
    window.__bridge.invoke = (name, args) => (name === c ? invoke(name, args).then(() => value) : invoke(name, args));
  }, [cmd, ok]);

const bundle = { ...status_installed, appBundle: "/Applications/q.app", icon: "data:image/png;base64,AA==" };
const steam_on = { available: true, installed: true, running: false, users: 2, added: 1 };
const started = { ok: { log: "/g/game.log", backup: null, backupError: null, report: null } };
const report = (id) => ({
  dir: `/r/${id}`, id, live: false, debug: true, captures: 0, pending: false, surfaces: 0, shaders: 0, bytes: 2048,
  logBytes: 1024, duration: 12, exit: "code=0", stopped: false, crashReport: false, zip: null, zipBytes: 0, triage: null,
});
const save_slot = (side, name) => ({
  side, user: "00000001", name, path: `/${side}/${name}`, title: "Q2", subtitle: "", detail: "", modified: 1700049600,
  size: 2048, files: 3, icon: null, stateHash: null, sfo: true,
});
const saves = {
  port: [save_slot("port", "SLOT00"), save_slot("port", "SLOT01")], rpcs3: [save_slot("rpcs3", "SLOT00")], rpcs3Users: ["00000001"],
  backups: [{ id: "b1", created: 1700049600, reason: "manual", source: "port", user: "00000001", slots: ["SLOT00"], labels: {}, size: 4096, trophies: false }],
  portDir: "/port", rpcs3Dir: "/rpcs3", backupsDir: "/backups", gameRunning: false, rpcs3Running: false,
};
const go_game = (page) => show_view(page, "game");
const go_tab = (tab) => async (page) => {
  await show_view(page, "advanced");
  await page.click(`.tab[data-tab="${tab}"]`);
};
const first_slot = (n) => `#saves-port .slot:nth-child(1) .slot-actions button:nth-child(${n})`;
const mods = { dir: "/mods", packs: ["A", "B", "C"].map((name) => ({ name, textures: 1, description: "" })) };
const mod_row = (n, control) => `#mods-list li:nth-child(${n}) ${control}`;

/**
 * Buttons that are disabled, hidden or drawn anew while their command runs.
 * Each row: what it is, the answers, how to reach it, the button, the key, the
 * answer held while it runs (its button seen disabled meanwhile), what to do
 * before and after the answer, and where the keyboard's focus ends.
 */
const busy_buttons = [
  {
    what: "the Finder-icon button",
    answers: { get_status: { ok: bundle }, finder_icon: { ok: true, held: true } },
    reach: (page) => show_view(page, "graphics"),
    button: "#finder-icon",
    held: "finder_icon",
    done: "#finder-icon:enabled",
    back: "#finder-icon",
  },
  {
    what: "the Finder-icon button, whose row the removal hides",
    answers: { get_status: { ok: { ...bundle, icon: null, finderIcon: true } }, finder_icon: { ok: false, held: true } },
    reach: (page) => show_view(page, "graphics"),
    button: "#finder-icon",
    held: "finder_icon",
    done: "#finder-icon-row.hidden",
    back: "#game-icon",
  },
  {
    what: "the Desktop shortcut",
    answers: { get_status: { ok: bundle }, create_play_shortcut: { ok: "/Users/ana/Desktop/Play.app", held: true } },
    button: "#make-shortcut",
    held: "create_play_shortcut",
    done: "#make-shortcut:enabled",
    back: "#make-shortcut",
  },
  {
    what: "the language restart, whose row the new start hides",
    answers: {
      get_status: { ok: status_installed }, play: started, stop_game: { ok: null },
      game_languages: { ok: { voice: [], text: ["brazilian", "english"] } },
    },
    reach: async (page) => {
      await page.click("#play");
      await wait_calls(page, "play", 1);
      await go_game(page);
      await page.selectOption("#text-lang", "english");
    },
    button: "#lang-restart",
    busy: "#lang-restart:disabled",
    finish: (page) => emit(page, "game-exit", 0),
    done: "#lang-restart-row.hidden",
    back: "#text-lang",
  },
  {
    what: "Add to Steam",
    answers: { get_status: { ok: status_installed }, steam_status: { ok: steam_on }, "plugin:dialog|message": { ok: true }, steam_add: { ok: { users: 2, art: true }, held: true } },
    button: "#steam-add",
    held: "steam_add",
    done: "#steam-add:enabled",
    back: "#steam-add",
  },
  {
    what: "Remove from Steam, which the removal hides",
    answers: { get_status: { ok: status_installed }, steam_status: { ok: steam_on }, steam_remove: { ok: 1, held: true } },
    button: "#steam-remove",
    held: "steam_remove",
    before: (page) => answer_from_now(page, "steam_status", { ...steam_on, added: 0 }),
    done: "#steam-remove.hidden",
    back: "#steam-add",
  },
  {
    what: "a report's Analyse, drawn anew",
    answers: { report_list: { ok: [report("a"), report("b")] }, report_triage: { ok: report("a"), held: true } },
    reach: go_tab("diagnostics"),
    button: '#report-sessions li[data-id="a"] button.analyse',
    held: "report_triage",
    done: '#report-sessions li[data-id="a"] button.analyse:enabled',
    back: '#report-sessions li[data-id="a"] button.analyse',
  },
  {
    what: "a report's Analyse, whose report a reload of the list drops meanwhile",
    answers: { report_list: { ok: [report("a"), report("b")] }, report_triage: { ok: report("a"), held: true } },
    reach: go_tab("diagnostics"),
    button: '#report-sessions li[data-id="a"] button.analyse',
    held: "report_triage",
    before: async (page) => {
      await answer_from_now(page, "report_list", [report("b")]);
      await emit(page, "report-changed", null);
      await page.waitForSelector('#report-sessions li[data-id="a"]', { state: "detached" });
    },
    done: '#report-sessions li[data-id="b"]:only-child',
    back: "#report-sessions-title",
  },
  {
    what: "a report's Create .zip, drawn anew",
    answers: { report_list: { ok: [report("a"), report("b")] }, report_zip: { ok: { ...report("b"), zip: "/r/b.zip" }, held: true }, reveal: { ok: null } },
    reach: go_tab("diagnostics"),
    button: '#report-sessions li[data-id="b"] button.zip',
    held: "report_zip",
    done: '#report-sessions li[data-id="b"] button.zip:enabled',
    back: '#report-sessions li[data-id="b"] button.zip',
  },
  {
    what: "the shader cache's Clear, which an emptied cache disables",
    answers: { shader_cache_info: { ok: { path: "/sc", bytes: 1536, files: 3 } }, shader_cache_clear: { ok: null, held: true } },
    reach: go_tab("updates"),
    button: "#sc-clear",
    held: "shader_cache_clear",
    busy: null, // nothing disables it while the cache is cleared
    before: (page) => answer_from_now(page, "shader_cache_info", { path: "/sc", bytes: 0, files: 0 }),
    done: "#sc-clear:disabled",
    back: "#sc-info",
  },
  {
    what: "Back up everything",
    answers: { saves_overview: { ok: saves }, saves_backup: { ok: null, held: true } },
    reach: go_game,
    button: "#saves-backup-all",
    held: "saves_backup",
    busy: "#saves-backup-all:disabled",
    done: "#saves-backup-all:enabled",
    back: "#saves-backup-all",
  },
  {
    what: "Back up everything, after which the running game keeps it disabled",
    answers: { saves_overview: { ok: saves }, saves_backup: { ok: null, held: true } },
    reach: go_game,
    button: "#saves-backup-all",
    held: "saves_backup",
    before: (page) => answer_from_now(page, "saves_overview", { ...saves, gameRunning: true }),
    done: "#saves-busy:not(.hidden)",
    back: "#saves-title",
  },
  {
    what: "Export .zip",
    answers: { saves_overview: { ok: saves }, "plugin:dialog|save": { ok: "/Users/ana/q.zip" }, saves_export_zip: { ok: "/Users/ana/q.zip", held: true } },
    reach: go_game,
    button: "#saves-export-zip",
    held: "saves_export_zip",
    done: "#saves-export-zip:enabled",
    back: "#saves-export-zip",
  },
  {
    what: "Import .zip",
    answers: {
      saves_overview: { ok: saves }, "plugin:dialog|open": { ok: "/in.zip" }, "plugin:dialog|message": { ok: true },
      saves_import_zip: { ok: { slots: ["SLOT00"], backup: null }, held: true },
    },
    reach: go_game,
    button: "#saves-import-zip",
    held: "saves_import_zip",
    done: "#saves-import-zip:enabled",
    back: "#saves-import-zip",
  },
  {
    what: "a slot's Back up, drawn anew",
    answers: { saves_overview: { ok: saves }, saves_backup: { ok: null, held: true } },
    reach: go_game,
    button: first_slot(2),
    held: "saves_backup",
    done: `${first_slot(2)}:enabled`,
    back: first_slot(2),
  },
  {
    what: "a slot's Delete, which takes its card away",
    answers: { saves_overview: { ok: saves }, "plugin:dialog|message": { ok: true }, saves_delete_slot: { ok: null, held: true } },
    reach: go_game,
    button: first_slot(4),
    held: "saves_delete_slot",
    before: (page) => answer_from_now(page, "saves_overview", { ...saves, port: saves.port.slice(1) }),
    done: "#saves-port .slot:only-child",
    back: "#saves-port-title",
  },
  {
    what: "an emulator slot's Copy to this port, drawn anew",
    answers: {
      saves_overview: { ok: saves }, "plugin:dialog|message": { ok: true },
      saves_import_rpcs3: { ok: { slots: ["SLOT00"], backup: null }, held: true },
    },
    reach: go_game,
    button: "#saves-rpcs3 .slot-actions button:nth-child(1)",
    held: "saves_import_rpcs3",
    done: "#saves-rpcs3 .slot-actions button:nth-child(1):enabled",
    back: "#saves-rpcs3 .slot-actions button:nth-child(1)",
  },
  {
    what: "a backup's Delete, which takes its line away",
    answers: { saves_overview: { ok: saves }, "plugin:dialog|message": { ok: true }, saves_delete_backup: { ok: null, held: true } },
    reach: go_game,
    button: "#saves-backups li button.danger-link",
    held: "saves_delete_backup",
    before: (page) => answer_from_now(page, "saves_overview", { ...saves, backups: [] }),
    done: "#saves-backups li.muted",
    back: "#saves-backups-title",
  },
  {
    what: "a mod pack's Move up, drawn anew at the top where it is disabled",
    answers: { get_settings: { ok: { ...english, mods: ["A", "B"] } }, list_mods: { ok: mods } },
    reach: go_game,
    button: mod_row(2, "button:nth-of-type(1)"),
    done: mod_row(1, "button:nth-of-type(1):disabled"),
    back: mod_row(1, "button:nth-of-type(2)"),
  },
  {
    what: "a mod pack's box, drawn anew",
    answers: { get_settings: { ok: { ...english, mods: ["A"] } }, list_mods: { ok: mods } },
    reach: go_game,
    button: mod_row(3, "input"),
    key: "Space",
    done: mod_row(2, "input:checked"),
    back: mod_row(2, "input"),
  },
];

/** Opens the page on a row's button, its state ready for the command. */
async function open_on(row) {
  const page = await open({ answers: { get_settings: { ok: english }, ...row.answers } });
  await (row.reach ?? ((p) => show_view(p, "home")))(page);
  await page.waitForSelector(`${row.button}:enabled`);
  return page;
}

/** Runs a row's command after its button got the key: holds it (the button seen disabled), then lets it end. */
async function run_command(page, row) {
  if (row.held) await wait_calls(page, row.held, 1);
  const busy = row.busy === undefined ? `${row.button}:disabled` : row.busy;
  if (busy) await page.waitForSelector(busy, { state: "attached" });
  await row.before?.(page);
  await (row.finish ?? ((p) => release(p, row.held)))(page);
}

test("a button disabled while its command runs gives the keyboard's focus back, or to what stands in its place", async () => {
  // Every row runs, and the failures are told together.
  const failures = [];
  for (const row of busy_buttons) {
    const page = await open_on(row);
    try {
      await tab_to(page, row.button);
      await page.keyboard.press(row.key ?? "Enter");
      if (row.held || row.finish) await run_command(page, row);
      await page.waitForSelector(row.done, { state: "attached" });
      await assert_focus(page, row.back, row.what);
    } catch (e) {
      failures.push(e.message.split("\n")[0]);
    }
    await page.context().close();
  }
  assert.deepEqual(failures, []);
});

test("a focus the user moves while a button's command runs, or a click's, stays where it is", async () => {
  // A row, and where the user Tabs during the run.
  const moves = [
    [busy_buttons.find((r) => r.button === "#make-shortcut"), "#open-log"],
    [busy_buttons.find((r) => r.button === first_slot(2)), "#saves-refresh"],
  ];
  for (const [row, elsewhere] of moves) {
    const page = await open_on(row);
    await tab_to(page, row.button);
    await page.keyboard.press("Enter");
    await wait_calls(page, row.held, 1);
    await tab_to(page, elsewhere);
    await release(page, row.held);
    await page.waitForSelector(row.done, { state: "attached" });
    await assert_focus(page, elsewhere, `${row.what}: a focus moved during the run`);

    // A click leaves the focus as the engine leaves it: not back on the button.
    await page.click(row.button);
    await wait_calls(page, row.held, 2);
    await release(page, row.held);
    await page.waitForSelector(row.done, { state: "attached" });
    assert.notEqual(await focus_on(page, row.back), "", `${row.what}: a click's focus moved back to the button`);
    await page.context().close();
  }
});
