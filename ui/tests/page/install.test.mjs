import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { default_answers, default_settings, emit } from "../support/fake_bridge.mjs";

const open = page_suite();
const english = { ...default_settings, uiLang: "en" };
const with_copy = { ...english, gamePaths: ["/Games/QZRV41729"], installDir: "/Games/out" };

const has_class = (page, sel, cls) => page.locator(sel).evaluate((el, c) => el.classList.contains(c), cls);
const hidden = (page, sel) => has_class(page, sel, "hidden");
const args_of = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const count_of = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).length, cmd);
const wait_calls = (page, cmd, n) => page.waitForFunction(([c, k]) => window.__calls.filter((x) => x.cmd === c).length >= k, [cmd, n]);
const text_is = (page, sel, text) => page.waitForFunction(([s, t]) => document.querySelector(s).textContent === t, [sel, text]);

/** The step list as "name | state" rows, each with its class. */
const step_rows = (page) =>
  page.$$eval("#steps li", (items) => items.map((li) => `${li.className}: ${li.querySelector(".name").textContent} | ${li.querySelector(".state").textContent}`));

/** Sends script lines, then waits for the log box to show the last one (it is drawn once per frame). */
async function send(page, lines) {
  for (const line of lines) await emit(page, "rebuild-line", line);
  const last = lines[lines.length - 1].replace(/^LOG /, "");
  await page.waitForFunction((l) => document.getElementById("log").textContent.endsWith(l), last);
}

/** Opens the page with a copy chosen and starts a run from the button. */
async function started(button = "#start", answers = {}) {
  const page = await open({ answers: { get_settings: { ok: with_copy }, start_rebuild: { ok: null }, cancel_rebuild: { ok: null }, ...answers } });
  await page.click(button);
  await page.waitForSelector("#cancel:not(.hidden)");
  return page;
}

const plan = [
  "PLAN 1 toolkit up-to-date Set up the toolkit",
  "PLAN 2 ppu run Translate the game's code",
  "PLAN 3 newstep run A step without a text",
  "PLAN 4 compile run Compile the game",
];

test("the folder and file pickers fill the copy form through the open dialog", async () => {
  const page = await open({
    answers: {
      get_settings: { ok: { ...english, installDir: "/Games/out" } },
      "plugin:dialog|open": [{ ok: "/Games/QZRV41729" }, { ok: null }, { ok: ["/d/base.pkg", "/d/patch.PKG"] }, { ok: "/Volumes/Fast/q2" }],
    },
  });
  await page.click("#pick-game-dir");
  await text_is(page, "#game-where", "/Games/QZRV41729");
  assert.equal(await page.inputValue("#game-paths"), "/Games/QZRV41729");
  assert.ok(!(await hidden(page, "#game-summary")));
  assert.equal(await page.textContent("#game-name"), "");
  assert.equal(await page.textContent("#game-ico"), "");

  // A cancelled dialog changes nothing.
  await page.click("#pick-game-dir");
  await wait_calls(page, "plugin:dialog|open", 2);
  assert.equal(await page.inputValue("#game-paths"), "/Games/QZRV41729");

  await page.click("#more-options summary");
  await page.click("#pick-game-pkg");
  await text_is(page, "#game-name", "2 PKG file(s)");
  assert.equal(await page.inputValue("#game-paths"), "/d/base.pkg\n/d/patch.PKG");
  assert.equal(await page.textContent("#game-where"), "/d/base.pkg, /d/patch.PKG");
  assert.equal(await page.textContent("#game-ico"), "✓");

  await page.click("#pick-out");
  await page.waitForFunction(() => document.getElementById("out-dir").value === "/Volumes/Fast/q2");
  assert.equal(await page.inputValue("#install-dir"), "/Volumes/Fast/q2");

  assert.deepEqual(
    (await args_of(page, "plugin:dialog|open")).map((a) => a.options),
    [
      { directory: true, multiple: false, title: "Choose the game folder…" },
      { directory: true, multiple: false, title: "Choose the game folder…" },
      { multiple: true, filters: [{ name: "PKG", extensions: ["pkg", "PKG"] }] },
      { directory: true, defaultPath: "/Games/out" },
    ],
  );
  // The form reaches the settings file.
  await page.waitForFunction(() =>
    window.__calls.some((c) => c.cmd === "save_settings" && c.args.settings?.installDir === "/Volumes/Fast/q2"),
  );
  const saved = (await args_of(page, "save_settings")).pop().settings;
  assert.deepEqual(saved.gamePaths, ["/d/base.pkg", "/d/patch.PKG"]);
});

test("a detection fills the copy and its facts; typing another copy drops them", async () => {
  const page = await open({
    answers: {
      get_settings: { ok: english },
      detect_rpcs3: [
        { ok: { gameDir: null, title: null, appVer: null } },
        { ok: { gameDir: null, title: null, appVer: null } },
        { ok: { gameDir: "/Users/ana/rpcs3/dev_hdd0/game/QZRV41729", title: "quORVANE 2", appVer: "01.03" } },
      ],
    },
  });
  // The quiet detection at start-up found nothing and said nothing.
  assert.equal(await page.textContent("#install-msg-top"), "");
  assert.ok(await hidden(page, "#game-summary"));
  await page.click("#detect");
  await text_is(page, "#install-msg-top", "RPCS3 install of QZRV41729 not found.");
  await page.click("#detect");
  await text_is(page, "#install-msg-top", "Found in RPCS3.");
  assert.equal(await page.textContent("#game-name"), "quORVANE 2 · Version 01.03");
  assert.equal(await page.textContent("#game-where"), "/Users/ana/rpcs3/dev_hdd0/game/QZRV41729");
  assert.equal(await page.textContent("#game-ico"), "✓");

  await page.click("#more-options summary");
  await page.fill("#game-paths", "/Games/mine\n\n  /Games/update  \n");
  assert.equal(await page.textContent("#game-name"), "");
  assert.equal(await page.textContent("#game-where"), "/Games/mine, /Games/update");
});

test("a real install followed from its lines to its end", async () => {
  const page = await started();
  assert.deepEqual(await args_of(page, "start_rebuild"), [{ req: { games: ["/Games/QZRV41729"], out: "/Games/out", dryRun: false, force: false } }]);
  assert.ok(await page.locator("#start").isDisabled());
  assert.ok(await page.locator("#dry-run").isDisabled());

  await send(page, [
    "ARGS {}",
    "CHECK ok python Python 3.12",
    "CHECK warn firmware <b>4.89</b> tested 4.91",
    ...plan,
    "PLAN 5 ppu done A repeated plan",
    "PLAN 6",
    "PROGRESS ppu 1 starting",
    "LOG reading the ELF",
  ]);
  assert.deepEqual(await step_rows(page), [
    "step-up-to-date: Toolkit (lanternix + patches) | up to date",
    "step-running: Translate the PPU code | running",
    "step-run: A step without a text | pending",
    "step-run: Compile | pending",
  ]);
  const checks = await page.$$eval("#checks li", (items) => items.map((li) => [li.className, li.querySelector(".ico").textContent, li.textContent]));
  assert.deepEqual(checks, [
    ["check-ok", "✓", "✓python Python 3.12"],
    ["check-warn", "!", "!firmware <b>4.89</b> tested 4.91"],
  ]);
  // 3 of 84.2 done: the toolkit is up to date.
  assert.equal(await page.textContent("#progress-text"), "3%");
  assert.equal(await page.$eval("#bar", (b) => b.style.width), "3.6%");

  await send(page, ["PROGRESS ppu 1 function 20 of 40", "SUBPROGRESS ppu 20/40", "SUBPROGRESS newstep 1/0", "PROGRESS spu 1 never planned"]);
  assert.deepEqual((await step_rows(page)).slice(1, 3), [
    "step-running: Translate the PPU code | function 20 of 40 · running",
    "step-run: A step without a text | pending",
  ]);
  assert.equal(await page.textContent("#progress-text"), "21%");

  await send(page, ["STEP-DONE ppu", "STEP-SKIP newstep 1 not requested", "PROGRESS compile 1 cc", "DONE ok"]);
  assert.deepEqual(await step_rows(page), [
    "step-up-to-date: Toolkit (lanternix + patches) | up to date",
    "step-done: Translate the PPU code | done",
    "step-skip: A step without a text | skipped",
    "step-running: Compile | running",
  ]);
  const log = await page.textContent("#log");
  assert.ok(log.startsWith("ARGS {}\nCHECK ok python Python 3.12\n"), log);
  assert.ok(log.includes("\nPROGRESS ppu 1 starting\nreading the ELF\n"), log);

  const before = await count_of(page, "get_status");
  await emit(page, "rebuild-exit", 0);
  assert.equal(await page.textContent("#install-msg"), "Done. The game is ready to play.");
  assert.ok(await has_class(page, "#install-msg", "ok"));
  assert.equal((await step_rows(page))[3], "step-done: Compile | done");
  assert.equal(await page.$eval("#bar", (b) => b.style.width), "100%");
  assert.equal(await page.textContent("#progress-text"), "");
  assert.ok(await hidden(page, "#cancel"));
  assert.ok(!(await page.locator("#start").isDisabled()));
  await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === "get_status").length > n, before);
  await wait_calls(page, "game_languages", 2);

  // Lines the readers deliver after the exit reach the log and reopen no step.
  await send(page, ["PROGRESS compile 1 late", "LOG the last words"]);
  assert.equal((await step_rows(page))[3], "step-done: Compile | done");
  assert.equal(await page.textContent("#install-msg"), "Done. The game is ready to play.");

  // Copy log copies every entry.
  await page.evaluate(() => {
    window.__copied = [];
    navigator.clipboard.writeText = (text) => (window.__copied.push(text), Promise.resolve());
  });
  await page.click("#copy-log");
  const copied = (await page.evaluate(() => window.__copied))[0];
  assert.equal(copied, await page.textContent("#log"));
  assert.ok(copied.endsWith("PROGRESS compile 1 late\nthe last words"));
});

test("the end of a run: check run, missing requirements, a failing step, a cancel", async () => {
  const cases = [
    { name: "check run", button: "#dry-run", lines: [...plan, "PROGRESS ppu 1 x"], code: 0, msg: "Everything needed is in place. Nothing was changed.", cls: "ok", compile: "step-run: Compile | pending" },
    { name: "missing", button: "#start", lines: ["CHECK fail rpcs3 RPCS3 not found"], code: 2, msg: "Some requirements are missing (see above).", cls: "bad" },
    { name: "failing step", button: "#start", lines: [...plan, "PROGRESS ppu 1 x", "ERROR ppu out of memory", "LOG Traceback"], code: 1, msg: "Stopped with an error (ppu: out of memory). See the log.", cls: "bad", compile: "step-run: Compile | pending" },
    { name: "failure without an ERROR line", button: "#start", lines: ["LOG killed"], code: -1, msg: "Stopped with an error (-1). See the log.", cls: "bad" },
    { name: "cancel", button: "#start", lines: [...plan, "PROGRESS ppu 1 x"], cancel: true, code: -1, msg: "Cancelled.", cls: "bad", compile: "step-run: Compile | pending" },
    { name: "cancel that ends well", button: "#start", lines: ["PLAN 1 ppu run x"], cancel: true, code: 0, msg: "Cancelled.", cls: "ok" },
  ];
  for (const c of cases) {
    const page = await started(c.button);
    await send(page, c.lines);
    if (c.button === "#dry-run") assert.equal(await page.textContent("#progress-text"), "", c.name);
    if (c.cancel) {
      await page.click("#cancel");
      await wait_calls(page, "cancel_rebuild", 1);
    }
    await emit(page, "rebuild-exit", c.code);
    assert.equal(await page.textContent("#install-msg"), c.msg, c.name);
    assert.equal(await page.getAttribute("#install-msg", "class"), `msg ${c.cls}`, c.name);
    if (c.compile) assert.equal((await step_rows(page))[3], c.compile, c.name);
    assert.ok(await hidden(page, "#cancel"), c.name);
    // Only a real install that ended well reloads the game's language lists.
    const reloaded = c.code === 0 && c.button === "#start";
    if (reloaded) await wait_calls(page, "game_languages", 2);
    assert.equal(await count_of(page, "game_languages"), reloaded ? 2 : 1, c.name);
  }
});

test("an ERROR line after the exit still names the failure", async () => {
  const page = await started();
  await send(page, plan);
  await emit(page, "rebuild-exit", 1);
  assert.equal(await page.textContent("#install-msg"), "Stopped with an error (1). See the log.");
  await send(page, ["ERROR compile cc failed"]);
  assert.equal(await page.textContent("#install-msg"), "Stopped with an error (compile: cc failed). See the log.");
});

test("a new run empties the last one; the end message follows the language", async () => {
  const page = await started();
  await send(page, [...plan, "CHECK ok git found"]);
  await emit(page, "rebuild-exit", 0);
  await page.selectOption("#ui-lang", "pt-BR");
  assert.equal(await page.textContent("#install-msg"), "Concluído. O jogo está pronto para jogar.");
  assert.equal((await step_rows(page))[1], "step-done: Traduzir o código da PPU | concluída");

  await page.click("#dry-run");
  await page.waitForSelector("#cancel:not(.hidden)");
  assert.equal(await page.textContent("#install-msg"), "");
  assert.equal(await page.locator("#steps li").count(), 0);
  assert.equal(await page.locator("#checks li").count(), 0);
  assert.equal(await page.textContent("#log"), "");
  assert.deepEqual((await args_of(page, "start_rebuild")).map((a) => a.req.dryRun), [false, true]);
});

test("a start the launcher refuses, and the checks made before a start", async () => {
  const missing = { ...default_answers.check_prereqs.ok, ok: false, checks: [{ level: "fail", name: "git", message: "git not found" }] };
  const cases = [
    { name: "refused", answers: { start_rebuild: { error: "a rebuild is already running" } }, msg: "a rebuild is already running", asked: 0 },
    { name: "no script", answers: { get_status: { ok: { ...default_answers.get_status.ok, rebuildScript: null } } }, msg: "rebuild.py was not found. Set QUORVANE2_REPO to the repository folder.", asked: 0 },
    { name: "missing, No", answers: { check_prereqs: { ok: missing }, "plugin:dialog|message": { ok: false } }, msg: "", asked: 1 },
    { name: "missing, the question fails", answers: { check_prereqs: { ok: missing }, "plugin:dialog|message": { error: "no window" } }, msg: "", asked: 1 },
  ];
  for (const c of cases) {
    const page = await open({ answers: { get_settings: { ok: with_copy }, ...c.answers } });
    await page.click("#start");
    if (c.asked) await wait_calls(page, "plugin:dialog|message", 1);
    else await text_is(page, "#install-msg", c.msg);
    assert.equal(await page.textContent("#install-msg"), c.msg, c.name);
    assert.equal(await count_of(page, "plugin:dialog|message"), c.asked, c.name);
    if (c.asked) {
      const [q] = await args_of(page, "plugin:dialog|message");
      assert.equal(q.message, "Some requirements are still missing, so the install will probably stop early. Start anyway?");
      assert.equal(q.kind, "warning");
      assert.equal(q.title, "Install");
    }
    assert.equal(await count_of(page, "start_rebuild"), c.name === "refused" ? 1 : 0, c.name);
    assert.ok(await hidden(page, "#cancel"), c.name);
    assert.ok(!(await page.locator("#start").isDisabled()), c.name);
  }
  // A check run asks nothing even with requirements missing.
  const page = await open({ answers: { get_settings: { ok: with_copy }, check_prereqs: { ok: missing }, start_rebuild: { ok: null } } });
  await page.click("#dry-run");
  await page.waitForSelector("#cancel:not(.hidden)");
  assert.equal(await count_of(page, "plugin:dialog|message"), 0);
});

test("a page opened while a rebuild runs keeps its start buttons disabled until the exit", async () => {
  const page = await open({
    answers: { get_settings: { ok: with_copy }, get_status: { ok: { ...default_answers.get_status.ok, rebuildRunning: true } } },
  });
  assert.ok(await page.locator("#start").isDisabled());
  assert.ok(!(await hidden(page, "#cancel")));
  await emit(page, "rebuild-exit", 0);
  assert.ok(!(await page.locator("#start").isDisabled()));
});

test("the log box shows the last 2,000 entries and keeps to its end", async () => {
  const page = await started();
  const lines = Array.from({ length: 2500 }, (_, i) => `LOG line ${i}`);
  await page.evaluate((all) => all.forEach((l) => window.__emit("rebuild-line", l)), lines);
  await page.waitForFunction(() => document.getElementById("log").textContent.endsWith("line 2499"));
  const shown = (await page.textContent("#log")).split("\n");
  assert.equal(shown.length, 2000);
  assert.equal(shown[0], "line 500");
  const at_end = await page.$eval("#log", (b) => b.scrollHeight - b.scrollTop - b.clientHeight <= 1);
  assert.ok(at_end);
  // Scrolled up by the user, the box stays where it is.
  await page.$eval("#log", (b) => (b.scrollTop = 0));
  await send(page, ["LOG one more"]);
  assert.equal(await page.$eval("#log", (b) => b.scrollTop), 0);
});

test("a real install that ends well loads the trophy list again; a check run or a failed install does not", async () => {
  const list = { trophies: [{ id: 0, grade: "B", name: "First steps", detail: "", hidden: false, unlockedAt: 0, icon: "" }] };
  const answers = { list_trophies: [{ error: "no TROPHY.TRP in the installed game" }, { ok: list }] };
  for (const [button, code, loads] of [["#dry-run", 0, 1], ["#start", 1, 1], ["#start", -1, 1], ["#start", 0, 2]]) {
    const page = await started(button, answers);
    const name = `${button} ending with ${code}`;
    assert.equal(await page.textContent("#trophy-summary"), "No trophy list yet: install the game first.", name);
    await send(page, plan);
    await emit(page, "rebuild-exit", code);
    await wait_calls(page, "game_languages", code === 0 && button === "#start" ? 2 : 1);
    if (loads === 2) await text_is(page, "#trophy-summary", "0 of 1 unlocked (names and icons from your copy)");
    assert.equal(await count_of(page, "list_trophies"), loads, name);
  }
});
