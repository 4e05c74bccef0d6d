import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { calls, default_answers, default_settings, emit, release, status_not_installed } from "../support/fake_bridge.mjs";

const open = page_suite();
const english = { get_settings: { ok: { ...default_settings, uiLang: "en" } } };
const base_report = default_answers.check_prereqs.ok;

/** A report on a supported Mac; `over` replaces fields. */
const report = (over = {}) => ({ ...base_report, ok: true, error: null, ...over });
const check = (level, name, message = "") => ({ level, name, message });

const has_class = (page, sel, cls) => page.locator(sel).evaluate((el, c) => el.classList.contains(c), cls);
const hidden = (page, sel) => has_class(page, sel, "hidden");
const count_of = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).length, cmd);
const args_of = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const wait_calls = (page, cmd, n) => page.waitForFunction(([c, k]) => window.__calls.filter((x) => x.cmd === c).length >= k, [cmd, n]);

/** The card's list as [classes, icon, title, detail, path, tooltip] rows. */
function card_rows(page) {
  return page.$$eval("#prereqs li", (items) =>
    items.map((li) => [
      li.className,
      li.querySelector(".check-ico")?.textContent,
      li.querySelector(".check-title")?.textContent,
      li.querySelector(".check-detail")?.textContent ?? null,
      li.querySelector(".check-path")?.textContent ?? null,
      li.querySelector(".check-path")?.title ?? null,
    ]),
  );
}

/** Records answers from now on as they arrive, so a test can wait for a late one. */
function record_answers(page) {
  return page.evaluate(() => {
    window.__answered = [];
    const invoke = window.__bridge.invoke;
    window.__bridge.invoke = (cmd, args) => invoke(cmd, args).finally(() => window.__answered.push(cmd));
  });
}

/** Records every text the message line shows from now on, also those replaced at once. */
function record_messages(page) {
  return page.evaluate(() => {
    window.__messages = [];
    new MutationObserver((records) => {
      for (const r of records) window.__messages.push(r.addedNodes.length > 0 ? r.addedNodes[0].textContent : "");
    }).observe(document.getElementById("prereq-msg"), { childList: true });
  });
}

test("the card's verdict follows the report", async () => {
  const cases = [
    { name: "all set", report: report({ checks: [check("ok", "git", "git found")] }), pill: "all set", cls: "pill", done: true },
    {
      name: "one warning",
      report: report({ checks: [check("ok", "git", "git found"), check("warn", "firmware", "/fw: firmware 4.89 (tested: 4.91; x)")] }),
      pill: "ready, 1 warning",
      cls: "pill warn",
      done: true,
    },
    { name: "two warnings", report: report({ checks: [check("warn", "a"), check("warn", "b")] }), pill: "ready, 2 warnings", cls: "pill warn", done: true },
    { name: "not ok, nothing failing", report: report({ ok: false, checks: [check("ok", "git", "git found")] }), pill: "1 missing", cls: "pill bad", done: false },
    { name: "not ok, warnings only", report: report({ ok: false, checks: [check("warn", "a")] }), pill: "1 missing", cls: "pill warn", done: false },
    {
      name: "two failing",
      report: report({ ok: false, checks: [check("ok", "git", "git found"), check("fail", "rpcs3", "RPCS3 not found"), check("warn", "a"), check("fail", "b")] }),
      pill: "2 missing",
      cls: "pill bad",
      done: false,
    },
  ];
  for (const c of cases) {
    const page = await open({ answers: { ...english, check_prereqs: { ok: c.report } } });
    assert.equal(await page.textContent("#prereq-summary"), c.pill, c.name);
    assert.equal(await page.getAttribute("#prereq-summary", "class"), c.cls, c.name);
    assert.equal(await has_class(page, "#card-prereqs", "done"), c.done, c.name);
    assert.equal(await page.textContent("#prereq-msg"), "", c.name);
    assert.ok(await hidden(page, "#prereq-fix"), c.name);
    assert.ok(await hidden(page, "#install-unsupported"), c.name);
  }
});

test("checks are listed failing first, in the page language, with hints, actions and short home paths", async () => {
  const checks = [
    check("ok", "out", "/Users/ana/Games/out (writable, 120 GB free)"),
    check("warn", "firmware", "/opt/fw/dev_flash: firmware 4.89 (tested: 4.91; the modules differ)"),
    check("fail", "rpcs3", "RPCS3 not found in /Applications"),
    check("info", "brand-new", "something the page has no rule for"),
    check("fail", "xcode-clt", "Xcode Command Line Tools not installed"),
    check("fail", "disk", "need ~40 GB, 2 GB free on /Volumes/Data"),
  ];
  const page = await open({ answers: { ...english, check_prereqs: { ok: report({ ok: false, clt: false, checks }) } } });
  assert.deepEqual(await card_rows(page), [
    ["check check-fail", "✕", "RPCS3", "not found: RPCS3 is needed to prepare your copy (its firmware and game files); install it", null, null],
    ["check check-fail", "✕", "Xcode Command Line Tools", "not installed: Apple's installer brings the compiler and git", null, null],
    ["check check-fail", "✕", "Disk space", "needs about 40 GB; 2 GB free", "/Volumes/Data", "/Volumes/Data"],
    ["check check-warn", "!", "PS3 firmware", "firmware 4.89 (tested: 4.91; the modules will differ)", "/opt/fw/dev_flash", "/opt/fw/dev_flash"],
    ["check check-ok", "✓", "Install folder", "writable, 120 GB free", "~/Games/out", "/Users/ana/Games/out"],
    ["check check-info", "i", "brand-new", "something the page has no rule for", null, null],
  ]);
  const hints = await page.$$eval("#prereqs li", (items) => items.map((li) => li.querySelector(".check-hint")?.textContent ?? null));
  assert.deepEqual(hints, [
    "RPCS3 (a free PS3 emulator) is needed once, while your copy is prepared. Install it in Applications; it does not come with this app.",
    "Apple's free compiler package.",
    "Free some space on this disk, or choose another install folder.",
    null,
    null,
    null,
  ]);
  const actions = await page.$$eval("#prereqs li", (items) => items.map((li) => [...li.querySelectorAll(".check-actions button")].map((b) => b.textContent)));
  assert.deepEqual(actions, [["Download RPCS3"], ["Install the Command Line Tools"], [], [], [], []]);

  // With the tools missing the fix button starts Apple's installer.
  assert.ok(!(await hidden(page, "#prereq-fix")));
  assert.equal(await page.textContent("#prereq-fix"), "Install the Command Line Tools");

  await page.click("#prereqs li:first-child .check-actions button");
  await wait_calls(page, "open_url", 1);
  assert.deepEqual(await args_of(page, "open_url"), [{ url: "https://rpcs3.net/download" }]);

  // The language switch redraws the card.
  await page.selectOption("#ui-lang", "pt-BR");
  assert.equal(await page.textContent("#prereqs li:nth-child(3) .check-title"), "Espaço em disco");
});

test("Homebrew's missing packages: the fix button with Homebrew, the notice without it", async () => {
  const missing = { ok: false, brewMissing: ["cmake", "ninja"], checks: [check("fail", "cmake", "cmake not found (macOS: brew install cmake)")] };
  let page = await open({ answers: { ...english, check_prereqs: { ok: report(missing) } } });
  assert.equal(await page.textContent("#prereq-fix"), "Install with Homebrew: cmake ninja");
  assert.ok(!(await hidden(page, "#prereq-fix")));
  assert.ok(await hidden(page, "#prereq-brew-missing"));
  assert.equal(await page.textContent("#prereqs .check-detail"), "cmake not found; in Terminal: brew install cmake");

  page = await open({ answers: { ...english, check_prereqs: { ok: report({ ...missing, homebrew: null }) } } });
  assert.ok(await hidden(page, "#prereq-fix"));
  assert.ok(!(await hidden(page, "#prereq-brew-missing")));
  await page.evaluate(() => {
    window.__copied = [];
    navigator.clipboard.writeText = (text) => (window.__copied.push(text), Promise.resolve());
  });
  await page.click("#copy-brew");
  assert.deepEqual(await page.evaluate(() => window.__copied), [
    '/bin/bash -c "$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)"',
  ]);
  await page.click('#prereq-brew-missing [data-url="https://brew.sh/"]');
  await wait_calls(page, "open_url", 1);
  assert.deepEqual(await args_of(page, "open_url"), [{ url: "https://brew.sh/" }]);
});

test("an unsupported host shows the banner, greys the cards and no verdict", async () => {
  const page = await open({
    answers: {
      ...english,
      get_status: { ok: { ...status_not_installed, hostSupported: false } },
      check_prereqs: { ok: report({ supported: false, ok: false, error: "boom", checks: [check("fail", "git", "git not found")] }) },
    },
  });
  assert.ok(!(await hidden(page, "#install-unsupported")));
  for (const card of ["#card-prereqs", "#card-game", "#card-run"]) assert.ok(await has_class(page, card, "disabled"), card);
  // The start-up runs no check on an unsupported host.
  assert.equal(await count_of(page, "check_prereqs"), 0);
  // The greyed card takes no pointer; a check still runs from the button.
  await page.$eval("#prereq-recheck", (b) => b.click());
  await wait_calls(page, "check_prereqs", 1);
  await page.waitForFunction(() => document.getElementById("prereq-msg").textContent === "");
  assert.equal(await page.textContent("#prereq-summary"), "");
  assert.equal(await page.locator("#prereqs li").count(), 0);
  assert.ok(await hidden(page, "#prereq-fix"));
});

test("a check that fails keeps the card; an error of the checks shows; an older answer is dropped", async () => {
  const ok_report = report({ checks: [check("ok", "git", "git found")] });
  const missing_report = report({ ok: false, checks: [check("fail", "git", "git not found")] });
  const page = await open({
    answers: {
      ...english,
      check_prereqs: [
        { ok: ok_report },
        { error: "the check could not start" },
        { ok: missing_report, delay: 600 },
        { ok: report({ ...ok_report, error: "rebuild.py --check-json said nothing" }) },
      ],
    },
  });
  await record_answers(page);
  assert.equal(await page.textContent("#prereq-summary"), "all set");

  await page.click("#prereq-recheck");
  await wait_calls(page, "check_prereqs", 2);
  await page.waitForFunction(() => window.__answered.includes("check_prereqs"));
  assert.equal(await page.textContent("#prereq-msg"), "Checking…");
  assert.equal(await page.textContent("#prereq-summary"), "all set");

  // The slow answer of the first click arrives after the second click's: it is dropped.
  await page.click("#prereq-recheck");
  await page.click("#prereq-recheck");
  await page.waitForFunction(() => window.__answered.filter((c) => c === "check_prereqs").length >= 3);
  assert.equal(await page.textContent("#prereq-msg"), "Could not run the checks: rebuild.py --check-json said nothing");
  assert.equal(await page.textContent("#prereq-summary"), "all set");
});

test("a Homebrew install: consent, live output, cancel and its end", async () => {
  const missing = report({ ok: false, brewMissing: ["cmake", "ninja"], checks: [check("fail", "cmake", "cmake not found")] });
  const page = await open({
    answers: {
      ...english,
      check_prereqs: [{ ok: missing }, { ok: report() }],
      "plugin:dialog|message": [{ ok: false }, { ok: true }],
      install_brew: { ok: null, delay: 300 },
      cancel_setup: { ok: null },
    },
  });
  // No: nothing runs.
  await page.click("#prereq-fix");
  await wait_calls(page, "plugin:dialog|message", 1);
  const [question] = await args_of(page, "plugin:dialog|message");
  assert.deepEqual(question, {
    message: 'This runs "brew install cmake ninja" in the background. It can take a few minutes. Continue?',
    title: "Install what is missing",
    kind: "info",
    okLabel: "Yes",
    cancelLabel: "No",
  });

  // Yes: the output box empties and shows; lines before the answer still reach it.
  await page.evaluate(() => (document.getElementById("setup-log").textContent = "old output\n"));
  await page.click("#prereq-fix");
  await wait_calls(page, "install_brew", 1);
  assert.equal(await count_of(page, "plugin:dialog|message"), 2);
  assert.deepEqual(await args_of(page, "install_brew"), [{ packages: ["cmake", "ninja"] }]);
  await emit(page, "setup-line", "==> Fetching cmake");
  await page.waitForSelector("#setup-cancel:not(.hidden)");
  assert.equal(await page.textContent("#prereq-msg"), "Installing with Homebrew…");
  assert.ok(await page.locator("#prereq-fix").isDisabled());
  await emit(page, "setup-line", "==> Pouring ninja");
  assert.equal(await page.textContent("#setup-log"), "==> Fetching cmake\n==> Pouring ninja\n");

  await page.click("#setup-cancel");
  await wait_calls(page, "cancel_setup", 1);
  await record_messages(page);
  await emit(page, "setup-exit", -1);
  assert.ok(await hidden(page, "#setup-cancel"));
  assert.ok(!(await page.locator("#prereq-fix").isDisabled()));
  // The outcome, then a fresh check, whose answer empties the line.
  await wait_calls(page, "check_prereqs", 2);
  await page.waitForFunction(() => document.getElementById("prereq-summary").textContent === "all set");
  assert.deepEqual(await page.evaluate(() => window.__messages), [
    "Homebrew stopped with an error (-1); see the output above.",
    "Checking…",
    "",
  ]);
  assert.equal(await page.textContent("#setup-log"), "==> Fetching cmake\n==> Pouring ninja\n");
  assert.ok(!(await hidden(page, "#setup-log")));
});

test("a Homebrew install that ends well, and one the launcher refuses", async () => {
  const missing = report({ ok: false, brewMissing: ["sdl2"], checks: [] });
  let page = await open({
    answers: {
      ...english,
      check_prereqs: [{ ok: missing }, { ok: report({ ...missing, error: "rebuild.py --check-json said nothing" }) }],
      "plugin:dialog|message": { ok: true },
      install_brew: { ok: null },
    },
  });
  await page.click("#prereq-fix");
  await page.waitForSelector("#setup-cancel:not(.hidden)");
  await record_messages(page);
  await emit(page, "setup-exit", 0);
  // The outcome, then a fresh check, whose answer shows its error.
  await wait_calls(page, "check_prereqs", 2);
  await page.waitForFunction(() => document.getElementById("prereq-msg").textContent.startsWith("Could not"));
  assert.deepEqual(await page.evaluate(() => window.__messages), [
    "Installed.",
    "Checking…",
    "Could not run the checks: rebuild.py --check-json said nothing",
  ]);

  page = await open({
    answers: {
      ...english,
      check_prereqs: { ok: missing },
      "plugin:dialog|message": { ok: true },
      install_brew: { error: "a Homebrew install is already running" },
    },
  });
  await page.click("#prereq-fix");
  await page.waitForFunction(() => document.getElementById("prereq-msg").textContent !== "");
  assert.equal(await page.textContent("#prereq-msg"), "a Homebrew install is already running");
  assert.ok(await hidden(page, "#setup-cancel"));
});

test("the Command Line Tools: Apple's installer, then one re-check every 15 s until they are there", async () => {
  const no_clt = report({ ok: false, clt: false, checks: [check("fail", "xcode-clt", "Xcode Command Line Tools not installed")] });
  const page = await open({
    answers: {
      ...english,
      check_prereqs: [{ ok: no_clt }, { ok: no_clt }, { ok: report() }],
      "plugin:dialog|message": [{ ok: false }, { ok: true }],
      install_clt: { ok: null },
    },
  });
  // Keep the page's 15-second timers for the test to fire.
  await page.evaluate(() => {
    window.__timers = [];
    const set = window.setInterval;
    const clear = window.clearInterval;
    window.setInterval = (fn, ms, ...rest) => {
      if (ms !== 15000) return set(fn, ms, ...rest);
      const timer = { fn, cleared: false, id: 1e6 + window.__timers.length };
      window.__timers.push(timer);
      return timer.id;
    };
    window.clearInterval = (id) => {
      const timer = window.__timers.find((t) => t.id === id);
      if (timer) timer.cleared = true;
      else clear(id);
    };
  });
  await page.click("#prereq-fix");
  await wait_calls(page, "plugin:dialog|message", 1);
  assert.deepEqual((await args_of(page, "plugin:dialog|message"))[0].title, "Install the Command Line Tools");
  assert.equal(await count_of(page, "install_clt"), 0);

  await page.click("#prereq-fix");
  await wait_calls(page, "install_clt", 1);
  await page.waitForFunction(() => window.__timers.length > 0);
  assert.equal(await page.textContent("#prereq-msg"), "Follow Apple's installer window. This screen updates by itself when it finishes.");
  await page.click("#prereqs .check-actions button");
  await wait_calls(page, "install_clt", 2);
  assert.equal(await page.evaluate(() => window.__timers.length), 1, "a second click starts no second timer");

  const tick = () => page.evaluate(() => window.__timers[0].fn());
  await tick();
  await wait_calls(page, "check_prereqs", 2);
  await page.waitForFunction(() => document.getElementById("prereq-msg").textContent === "");
  assert.equal(await page.evaluate(() => window.__timers[0].cleared), false);
  await tick();
  await page.waitForFunction(() => window.__timers[0].cleared);
  assert.equal(await page.textContent("#prereq-summary"), "all set");
  assert.ok(await hidden(page, "#prereq-fix"));
});

test("the re-check timer sends no check while one still waits for its answer", async () => {
  const no_clt = report({ ok: false, clt: false, checks: [check("fail", "xcode-clt", "Xcode Command Line Tools not installed")] });
  const page = await open({
    answers: {
      ...english,
      check_prereqs: [{ ok: no_clt }, { ok: no_clt, held: true }, { ok: no_clt }],
      "plugin:dialog|message": { ok: true },
      install_clt: { ok: null },
    },
  });
  await page.evaluate(() => {
    window.__timers = [];
    const set = window.setInterval;
    window.setInterval = (fn, ms, ...rest) => {
      if (ms !== 15000) return set(fn, ms, ...rest);
      window.__timers.push(fn);
      return 1e6;
    };
  });
  await page.click("#prereq-fix");
  await page.waitForFunction(() => window.__timers.length > 0);
  const tick = () => page.evaluate(() => window.__timers[0]());

  await tick();
  await wait_calls(page, "check_prereqs", 2);
  await tick();
  await tick();
  assert.equal(await count_of(page, "check_prereqs"), 2, "a check was sent while the last one waited");

  await release(page, "check_prereqs");
  await page.waitForFunction(() => document.getElementById("prereq-msg").textContent !== "Checking…");
  await tick();
  await wait_calls(page, "check_prereqs", 3);
});

test("a failing start of Apple's installer shows its message and starts no timer", async () => {
  const no_clt = report({ ok: false, clt: false, checks: [] });
  const page = await open({
    answers: { ...english, check_prereqs: { ok: no_clt }, "plugin:dialog|message": { ok: true }, install_clt: { error: "xcode-select: error" } },
  });
  const before = (await calls(page)).length;
  await page.click("#prereq-fix");
  await page.waitForFunction(() => document.getElementById("prereq-msg").textContent !== "");
  assert.equal(await page.textContent("#prereq-msg"), "xcode-select: error");
  assert.deepEqual((await calls(page)).slice(before), ["plugin:dialog|message", "install_clt"]);
});

test("a single check takes the whole width of the list; two share it", async () => {
  for (const [checks, widths] of [[[check("ok", "git", "found")], ["whole"]], [[check("ok", "git", "found"), check("warn", "firmware", "old")], ["half", "half"]]]) {
    const page = await open({ answers: { ...english, check_prereqs: { ok: report({ checks }) } } });
    await page.waitForSelector("#prereqs li");
    const shares = await page.$$eval("#prereqs li", (items) => {
      const list = items[0].parentElement.getBoundingClientRect().width;
      return items.map((li) => (Math.abs(li.getBoundingClientRect().width - list) < 1 ? "whole" : li.getBoundingClientRect().width < list / 2 ? "half" : "other"));
    });
    assert.deepEqual(shares, widths);
  }
});
