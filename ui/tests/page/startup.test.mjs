import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { calls, default_settings, emit, status_installed, status_not_installed } from "../support/fake_bridge.mjs";

const open = page_suite();

const active_view = (page) => page.evaluate(() => document.querySelector("section.view.active").id);
const active_tab = (page) => page.evaluate(() => document.querySelector(".tab-panel.active").id);
const has_class = (page, sel, cls) => page.locator(sel).evaluate((el, c) => el.classList.contains(c), cls);

/**
 * The calls made since `before`, once at least `count` of them have been made.
 * Every wait here is for a state: a loaded machine only makes it take longer.
 */
async function calls_since(page, before, count = 0) {
  await page.waitForFunction(([b, n]) => window.__calls.length >= b + n, [before, count]);
  return (await calls(page)).slice(before);
}

/** Waits until every one of `names` has been called since `before`; answers the calls made since. */
async function called_since(page, before, names) {
  await page.waitForFunction(([b, n]) => n.every((name) => window.__calls.slice(b).some((c) => c.cmd === name)), [before, names]);
  return (await calls(page)).slice(before);
}

/**
 * Stops the game log poll (it runs every 2 s while the log tab shows and "follow" is ticked)
 * at once, as the player's click does: unticked without the change event, a running poll
 * read the log once more at its next tick.
 */
const stop_log_poll = (page) =>
  page.evaluate(() => {
    const follow = document.getElementById("glog-follow");
    follow.checked = false;
    follow.dispatchEvent(new Event("change"));
  });

function in_order(list, expected) {
  let at = -1;
  for (const name of expected) {
    const next = list.indexOf(name, at + 1);
    assert.ok(next > at, `${name} should come after ${expected.slice(0, expected.indexOf(name)).join(", ")} in ${list.join(", ")}`);
    at = next;
  }
}

test("start-up makes its calls in order and, without an install, ends on Advanced > Install", async () => {
  const page = await open();
  const list = await calls(page);
  in_order(list, [
    "get_settings",
    "list_trophies",
    "list_mods",
    "list_outputs",
    "get_status",
    "game_languages",
    "report_info",
    "take_play_request",
    "detect_rpcs3",
    "check_prereqs",
  ]);
  assert.ok(list.indexOf("check_updates") > list.indexOf("get_status"));
  assert.ok(list.indexOf("steam_status") > list.indexOf("get_status"));
  assert.equal(list.filter((c) => c === "get_status").length, 1);
  assert.equal(await active_view(page), "view-advanced");
  assert.equal(await active_tab(page), "tab-install");
  assert.ok(await has_class(page, '.nav[data-view="advanced"]', "active"));
  assert.ok(!(await has_class(page, "#not-installed", "hidden")));
  assert.ok(await has_class(page, "#installed-actions", "hidden"));
});

test("with a built install the home view stays and shows the install's title and facts", async () => {
  const title = "quORVANE 2: <Edição> $& {code}";
  const status = { ...status_installed, install: { ...status_installed.install, title, layout: "dev" } };
  const page = await open({ answers: { get_status: { ok: status }, get_settings: { ok: { ...default_settings, uiLang: "en" } } } });
  assert.equal(await active_view(page), "view-home");
  assert.equal(await page.textContent("#game-title"), title);
  assert.equal(await page.textContent("#game-id"), "QZRV41729 · Version 01.03");
  assert.match(await page.textContent("#game-meta"), /^Built .+ · development checkout · port abc1234$/);
  assert.ok(!(await has_class(page, "#installed-actions", "hidden")));
  assert.ok(await has_class(page, "#not-installed", "hidden"));
  assert.equal(await page.textContent("#play-label"), "Play");
  const status_list = await page.locator("#status-list dd").allTextContents();
  assert.equal(status_list[0], "Installed (development checkout)");
  assert.equal(status_list.at(-1), "~/Library/Application Support/quorvane2-recomp/install");
});

test("with copy paths remembered the copy summary shows and the emulator folder is not searched", async () => {
  const page = await open({ answers: { get_settings: { ok: { ...default_settings, gamePaths: ["/Games/QZRV41729"] } } } });
  const list = await calls(page);
  assert.ok(!list.includes("detect_rpcs3"));
  assert.ok(list.includes("check_prereqs"));
  assert.equal(await page.textContent("#game-where"), "/Games/QZRV41729");
  assert.ok(!(await has_class(page, "#game-summary", "hidden")));
});

test("on an unsupported host neither detect_rpcs3 nor check_prereqs is called", async () => {
  const page = await open({ answers: { get_status: { ok: { ...status_not_installed, hostSupported: false } } } });
  const list = await calls(page);
  assert.ok(!list.includes("detect_rpcs3"));
  assert.ok(!list.includes("check_prereqs"));
  assert.ok(!(await has_class(page, "#home-unsupported", "hidden")));
});

test("a play request starts the game only with an install, a supported host and nothing running", async () => {
  const cases = [
    { status: status_installed, starts: true },
    { status: status_not_installed, starts: false },
    { status: { ...status_installed, gameRunning: true }, starts: false },
    { status: { ...status_installed, rebuildRunning: true }, starts: false },
    { status: { ...status_installed, hostSupported: false }, starts: false },
  ];
  for (const { status, starts } of cases) {
    const page = await open({
      answers: { get_status: { ok: status }, take_play_request: { ok: true }, play: { ok: { log: "/g/game.log", backup: null, backupError: null, report: null } } },
    });
    const list = await calls(page);
    assert.equal(list.includes("play"), starts, JSON.stringify(status));
    if (starts) {
      const args = await page.evaluate(() => window.__calls.find((c) => c.cmd === "play").args);
      assert.deepEqual(args, { diagnostic: false });
      assert.equal(await page.textContent("#home-msg"), "Iniciando… log: /g/game.log");
    }
  }
});

test("a failing take_play_request counts as no request", async () => {
  const page = await open({ answers: { get_status: { ok: status_installed }, take_play_request: { error: "boom" } } });
  assert.ok(!(await calls(page)).includes("play"));
  assert.equal(await active_view(page), "view-home");
});

test("views switch from the sidebar and fetch what they show", async () => {
  const page = await open({ answers: { get_status: { ok: status_installed } } });
  const steps = [
    ["graphics", ["list_outputs"]],
    ["performance", []],
    ["game", ["list_outputs", "saves_overview"]],
    ["controls", ["get_input_map"]],
    ["home", ["get_status", "check_updates", "steam_status"]],
  ];
  for (const [view, fetched] of steps) {
    const before = (await calls(page)).length;
    await page.click(`.nav[data-view="${view}"]`);
    assert.equal(await active_view(page), `view-${view}`);
    assert.ok(await has_class(page, `.nav[data-view="${view}"]`, "active"));
    assert.equal(await page.locator(".nav.active").count(), 1);
    assert.deepEqual(await calls_since(page, before, fetched.length), fetched, view);
  }
});

test("tabs switch from the tab bar; Advanced reopens on the last tab", async () => {
  const page = await open({ answers: { get_status: { ok: status_installed } } });
  await stop_log_poll(page);
  await page.click('.nav[data-view="advanced"]');
  assert.equal(await active_tab(page), "tab-install");
  const steps = [
    ["updates", ["shader_cache_info"]],
    ["log", ["read_game_log"]],
    ["diagnostics", ["report_info", "report_list"]],
    ["env", ["launch_preview"]],
    ["install", []],
  ];
  for (const [tab, fetched] of steps) {
    const before = (await calls(page)).length;
    await page.click(`.tab[data-tab="${tab}"]`);
    assert.equal(await active_tab(page), `tab-${tab}`);
    assert.equal(await page.locator(".tab.active").count(), 1);
    assert.equal(await page.locator(".tab-panel.active").count(), 1);
    assert.deepEqual(await calls_since(page, before, fetched.length), fetched, tab);
  }
  await page.click('.tab[data-tab="env"]');
  await page.click('.nav[data-view="home"]');
  await page.click('.nav[data-view="advanced"]');
  assert.equal(await active_tab(page), "tab-env");
});

test("data-go links open a view and a tab", async () => {
  const page = await open({ answers: { get_status: { ok: status_installed } } });
  for (const [target, view, tab] of [
    ["advanced:log", "view-advanced", "tab-log"],
    ["advanced:updates", "view-advanced", "tab-updates"],
    ["advanced:diagnostics", "view-advanced", "tab-diagnostics"],
    ["graphics", "view-graphics", null],
  ]) {
    await page.click('.nav[data-view="home"]');
    const before = (await calls(page)).length;
    await page.click(`#view-home [data-go="${target}"]`);
    assert.equal(await active_view(page), view);
    if (tab) assert.equal(await active_tab(page), tab);
    if (target === "advanced:log") await called_since(page, before, ["read_game_log"]);
  }
});

test("the install button of the home view opens Advanced > Install", async () => {
  const page = await open();
  await page.click('.tab[data-tab="env"]');
  await page.click('.nav[data-view="home"]');
  await page.click("#go-install");
  assert.equal(await active_view(page), "view-advanced");
  assert.equal(await active_tab(page), "tab-install");
});

test("game-exit clears the running game, reports the code and reloads an active log tab", async () => {
  const page = await open({
    answers: {
      get_status: { ok: { ...status_installed, gameRunning: true } },
      get_settings: { ok: { ...default_settings, uiLang: "en" } },
    },
  });
  assert.equal(await page.textContent("#play-label"), "Stop");
  assert.ok(await has_class(page, "#play", "stop"));
  assert.ok(!(await has_class(page, "#run-state", "hidden")));
  await page.click('.nav[data-view="advanced"]');
  await page.click('.tab[data-tab="log"]');
  await page.click('.nav[data-view="graphics"]');
  const before = (await calls(page)).length;
  await emit(page, "game-exit", 0);
  assert.equal(await page.textContent("#home-msg"), "The game closed (code 0).");
  assert.equal(await page.textContent("#play-label"), "Play");
  assert.ok(!(await has_class(page, "#play", "stop")));
  assert.ok(await has_class(page, "#run-state", "hidden"));
  const after = await called_since(page, before, ["report_info", "read_game_log"]);
  assert.ok(!after.includes("get_status"));
});

test("the other events reach their handlers", async () => {
  const page = await open({ answers: { get_settings: { ok: { ...default_settings, uiLang: "en" } } } });
  const listening = await page.evaluate(() => window.__listening().sort());
  assert.deepEqual(listening, ["game-exit", "rebuild-exit", "rebuild-line", "report-changed", "setup-exit", "setup-line", "update-progress"]);

  await emit(page, "rebuild-line", "<b>step 1</b>");
  await page.waitForFunction(() => document.getElementById("log").textContent === "<b>step 1</b>");
  await emit(page, "setup-line", "==> Installing cmake");
  assert.ok(!(await page.locator("#setup-log").evaluate((el) => el.classList.contains("hidden"))));
  assert.equal(await page.textContent("#setup-log"), "==> Installing cmake\n");

  let before = (await calls(page)).length;
  await emit(page, "rebuild-exit", 43);
  assert.equal(await page.textContent("#install-msg"), "Stopped with an error (43). See the log.");
  await called_since(page, before, ["get_status"]);

  before = (await calls(page)).length;
  await emit(page, "report-changed", null);
  await emit(page, "setup-exit", 1);
  await called_since(page, before, ["report_list", "check_prereqs"]);
});

test("awaited start-up steps wait for their answer; the others run on", async () => {
  const page = await open({
    answers: {
      get_settings: { ok: default_settings, delay: 50 },
      list_outputs: { ok: { screens: [], audioOutputs: [] }, delay: 400 },
      get_status: { ok: status_not_installed, delay: 100 },
      take_play_request: { ok: false, delay: 100 },
      detect_rpcs3: { ok: { gameDir: null, title: null, appVer: null }, delay: 100 },
    },
  });
  // Reload with the bridge wrapped, so the log records when each answer arrived.
  await page.addInitScript(() => {
    window.__log = [];
    const invoke = window.__bridge.invoke;
    window.__bridge.invoke = (cmd, args) => {
      window.__log.push(cmd);
      return invoke(cmd, args).finally(() => window.__log.push(`done:${cmd}`));
    };
  });
  await page.reload();
  await page.waitForSelector("html[data-ready]", { state: "attached" });
  await page.waitForFunction(() => ["done:list_outputs", "done:report_info"].every((e) => window.__log.includes(e)));
  const log = await page.evaluate(() => window.__log);
  const at = (entry) => {
    assert.ok(log.includes(entry), `${entry} is missing from ${log.join(", ")}`);
    return log.indexOf(entry);
  };
  for (const [first, then] of [
    ["done:get_settings", "list_trophies"],
    ["done:get_status", "game_languages"],
    ["done:get_status", "take_play_request"],
    ["done:take_play_request", "detect_rpcs3"],
    ["done:detect_rpcs3", "check_prereqs"],
  ]) {
    assert.ok(at(first) < at(then), `${then} should wait for ${first}: ${log.join(", ")}`);
  }
  assert.ok(at("get_status") < at("done:list_outputs"), "list_outputs is not awaited");
  assert.ok(at("take_play_request") < at("done:report_info"), "report_info is not awaited");
});

test("switching the language redraws the screens and fetches nothing again", async () => {
  const page = await open({ answers: { get_status: { ok: status_installed } } });
  await page.click('.nav[data-view="advanced"]');
  await page.click('.tab[data-tab="log"]');
  await page.waitForFunction(() => document.getElementById("glog-state").textContent !== "");
  assert.match(await page.textContent("#glog-state"), /^Nenhum log/);
  await stop_log_poll(page);
  const before = (await calls(page)).length;
  await page.selectOption("#ui-lang", "en");
  // The redraw runs within the change: whatever it fetched is called by now.
  assert.match(await page.textContent("#glog-state"), /^No game log yet/);
  assert.equal(await page.textContent("#play-label"), "Play");
  // The save, then the preview fetched after every successful save.
  const fetched = ["save_settings", "launch_preview"];
  assert.deepEqual(await called_since(page, before, fetched), fetched);
});

test("the run card starts a real install or a check run with the copy form", async () => {
  const settings = { ...default_settings, gamePaths: ["/Games/QZRV41729"], installDir: "/Games/out" };
  const cases = [
    { button: "#start", settings, sent: { games: ["/Games/QZRV41729"], out: "/Games/out", dryRun: false, force: false } },
    { button: "#dry-run", settings, sent: { games: ["/Games/QZRV41729"], out: "/Games/out", dryRun: true, force: false } },
    { button: "#start", settings: { ...default_settings, uiLang: "en" }, message: "Choose your copy of the game first (step 2), then start the install." },
  ];
  for (const { button, settings, sent, message } of cases) {
    const page = await open({ answers: { get_settings: { ok: settings }, start_rebuild: { ok: null } } });
    await page.click(button);
    if (sent) await page.waitForSelector("#cancel:not(.hidden)");
    else await page.waitForFunction(() => document.getElementById("install-msg").textContent !== "");
    const call = await page.evaluate(() => window.__calls.find((c) => c.cmd === "start_rebuild")?.args);
    if (sent) {
      assert.deepEqual(call, { req: sent });
      assert.ok(await page.locator("#start").isDisabled());
    } else {
      assert.equal(call, undefined);
      assert.equal(await page.textContent("#install-msg"), message);
    }
  }
});
