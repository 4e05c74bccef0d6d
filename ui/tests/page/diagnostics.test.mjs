// The Diagnostics tab: the current-session card, captures, the list of debug
// reports with their status, analysis and archives.
import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { default_settings, emit, release, status_installed } from "../support/fake_bridge.mjs";

const open = page_suite();
const english = { ok: { ...default_settings, uiLang: "en" } };
const running = { ok: { ...status_installed, gameRunning: true } };

/** A summary as report_list answers it; `over` replaces fields. */
const info = (id, over = {}) => ({
  dir: `/r/${id}`, id, live: false, debug: true, captures: 2, pending: false, surfaces: 3, shaders: 1,
  bytes: 2048, logBytes: 1024, duration: 12, exit: "code=0", stopped: false, crashReport: false, zip: null,
  zipBytes: 0, triage: null, ...over,
});

const texts = (page, sel) => page.locator(sel).evaluateAll((els) => els.map((el) => el.textContent));
const args_of = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const wait_for_text = (page, sel, text) =>
  page.waitForFunction(([s, t]) => document.querySelector(s)?.textContent === t, [sel, text]);

/** Opens the page on the Diagnostics tab and waits for the list. */
async function open_tab(answers) {
  const page = await open({ answers: { get_settings: english, report_list: { ok: [] }, ...answers } });
  await page.evaluate(() => document.querySelector('[data-go="advanced:diagnostics"]').click());
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "report_list"));
  return page;
}

/** The session item of a report id. */
const item = (page, id) => page.locator(`#report-sessions li.session[data-id="${id}"]`);

test("every status pill, the crash-report pill and the durations", async () => {
  const list = [
    info("20250301-100000", { live: true, duration: 59.6, exit: null }),
    info("20250301-090000", { stopped: true, exit: "signal=15", duration: 3725 }),
    info("20250301-080000", { exit: "code=139", crashReport: true, duration: null }),
    info("20250301-070000"),
    info("20250301-060000", { exit: "unknown" }),
    info("old-report", { debug: false, stopped: true, exit: "code=139", crashReport: false }),
  ];
  const page = await open_tab({ get_status: running, report_list: { ok: list }, report_info: { ok: list[0] } });
  await page.waitForFunction(() => document.querySelectorAll("#report-sessions li.session").length === 6);
  const pills = await page.locator("#report-sessions .session-head").evaluateAll((heads) =>
    heads.map((head) => [...head.querySelectorAll(".pill")].map((p) => `${p.className}: ${p.textContent}`)),
  );
  assert.deepEqual(pills, [
    ["pill accent: running"],
    ["pill muted-pill: stopped with Stop"],
    ["pill bad: crashed (code=139)", "pill bad: macOS crash report saved"],
    ["pill muted-pill: closed"],
    ["pill bad: crashed (unknown)"],
    ["pill muted-pill: diagnostic report (no session index)"],
  ]);
  assert.deepEqual(await texts(page, "#report-sessions .duration"), ["1:00", "1:02:05", "0:12", "0:12", "0:12"]);
  const heads = await texts(page, "#report-sessions .session-head strong");
  assert.equal(heads[5], "old-report");
  assert.match(heads[0], /2025/);
  assert.equal(await item(page, "20250301-070000").locator("p.small").textContent(), "2 capture(s) · log 1.0 KB · 2.0 KB on disk");

  // The same live entry without a running game is a closed session.
  const idle = await open_tab({ report_list: { ok: [list[0]] } });
  await idle.waitForSelector("#report-sessions li.session");
  assert.equal(await idle.locator("#report-sessions .pill").textContent(), "closed");
  assert.equal(await idle.locator("#report-none").evaluate((el) => el.classList.contains("hidden")), true);
  const none = await open_tab({});
  await none.waitForFunction(() => !document.getElementById("report-none").classList.contains("hidden"));
});

test("the analysis: counts, categories, stale note, 8 of 12 issues, titles as text", async () => {
  const top = Array.from({ length: 12 }, (_, i) => ({
    category: i === 0 ? "gpu-new" : "shader", severity: i === 1 ? "bad sev" : "error",
    title: i === 0 ? "<img src=x onerror=alert(1)> & {first}" : `issue ${i}`, count: i + 1, first: 1.4, last: i === 2 ? null : 3725,
  }));
  const triage = { errors: 3, warnings: 1, expected: 9, captures: 0, stale: true, md: "/r/a/triage.md", top,
                   categories: [["shader", 3], ["audio", 1]] };
  const clean = { ...triage, errors: 0, stale: false, top: [], categories: [] };
  const page = await open_tab({
    report_list: { ok: [info("a", { triage }), info("b", { triage: clean }), info("c")] },
  });
  await page.waitForFunction(() => document.querySelectorAll("#report-sessions li.session").length === 3);
  const a = item(page, "a");
  assert.deepEqual(await texts(page, '#report-sessions li[data-id="a"] .session-triage .row > *'), [
    "3 error(s) · 1 warning(s) · 9 expected", "shader 3", "audio 1", "The log changed since: analyse again.",
  ]);
  assert.equal(await a.locator(".session-triage .pill").first().getAttribute("class"), "pill bad");
  const issues = a.locator("ol.issues > li");
  assert.equal(await issues.count(), 8);
  assert.equal(await issues.nth(0).textContent(), "gpu-new <img src=x onerror=alert(1)> & {first} ×1 · first 0:01, last 1:02:05");
  assert.equal(await issues.nth(0).locator("img").count(), 0);
  assert.equal(await issues.nth(0).getAttribute("class"), "sev-error");
  assert.equal(await issues.nth(1).evaluate((el) => el.className), "");
  assert.equal(await issues.nth(2).textContent(), "shader issue 2 ×3 · first 0:01, last -");
  assert.deepEqual(await texts(page, '#report-sessions li[data-id="a"] .row button'), [
    "Analyse", "Create .zip", "Open folder", "Open the analysis",
  ]);

  const b = item(page, "b");
  assert.equal(await b.locator(".session-triage .pill").getAttribute("class"), "pill muted-pill");
  assert.equal(await b.locator(".session-triage p").textContent(), "Nothing beyond the expected lines.");
  assert.equal(await item(page, "c").locator(".session-triage").textContent(), "Not analysed yet.");

  await a.locator("button", { hasText: "Open the analysis" }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "reveal" && c.args.path === "/r/a/triage.md"));
});

test("a live session's .zip is off until the game exits; the card follows the session", async () => {
  const live = info("s1", { live: true, captures: 1, pending: true, surfaces: 4, shaders: 2, bytes: 1536 });
  const page = await open_tab({
    get_status: running, report_info: { ok: live }, report_list: { ok: [live] }, report_capture: { ok: { ...live, captures: 3 } },
  });
  await page.waitForSelector('#report-sessions li[data-id="s1"]');
  const zip = item(page, "s1").locator("button.zip");
  assert.equal(await zip.isDisabled(), true);
  assert.equal(await page.locator("#report-capture").isVisible(), true);
  assert.equal(await page.locator("#report-play").isHidden(), true);
  assert.equal(await page.textContent("#report-state"),
    "Session s1: 1 capture(s), 4 surfaces, 2 shaders, 1.5 KB on disk. Waiting for the game to draw the next frame…");

  await page.locator("#report-capture").click();
  await wait_for_text(page, "#report-msg", "Capture 3 requested.");
  assert.equal(await page.textContent("#home-msg"), "Capture 3 requested.");

  await emit(page, "game-exit", 0);
  await page.waitForFunction(() => !document.querySelector('#report-sessions li[data-id="s1"] button.zip').disabled);
  assert.equal(await page.locator("#report-capture").isHidden(), true);
  assert.equal(await page.textContent("#report-state"), "");
});

test("the home view's state says debug mode once report_info answers that the session is live", async () => {
  const page = await open({
    answers: { get_settings: english, get_status: running, report_info: [{ ok: info("s1", { live: true }), held: true }] },
  });
  assert.equal(await page.locator("#status-list dd").first().textContent(), "Running");
  await release(page, "report_info");
  await wait_for_text(page, "#status-list dd", "Running (debug mode)");
});

test("a refused capture shows the launcher's text in both message lines", async () => {
  const refused = "no debug session runs: start the game with Play in debug mode";
  const live = info("s1", { live: true });
  const page = await open({
    answers: { get_settings: english, get_status: running, report_info: { ok: live }, report_capture: { error: refused } },
  });
  await page.waitForFunction(() => !document.getElementById("hero-capture").classList.contains("hidden"));
  await page.locator("#hero-capture").click();
  await wait_for_text(page, "#home-msg", refused);
  assert.equal(await page.textContent("#report-msg"), refused);
});

test("analyse and pack one report: busy buttons, the answer replaces the entry, the archive is revealed", async () => {
  const before = info("a");
  const packed = info("a", { zip: "/r/quorvane2-report-a.zip", zipBytes: 3 * 1024 * 1024, triage: { errors: 0, warnings: 0, expected: 1, top: [], categories: [] } });
  const page = await open_tab({
    report_list: { ok: [before, info("b")] },
    report_triage: [{ error: "log_triage.py: no game.log here", held: true }],
    report_zip: [{ ok: packed, held: true }],
  });
  await page.waitForSelector('#report-sessions li[data-id="a"]');
  await page.fill("#report-notes", "  the sky is pink ");

  await item(page, "a").locator("button.analyse").click();
  await wait_for_text(page, '#report-sessions li[data-id="a"] button.analyse', "Analysing the log…");
  assert.equal(await item(page, "a").locator("button.zip").isDisabled(), true);
  assert.equal(await item(page, "b").locator("button.analyse").isDisabled(), false);
  assert.equal(await page.textContent("#report-msg"), "Analysing the log…");
  await release(page, "report_triage");
  await wait_for_text(page, "#report-msg", "log_triage.py: no game.log here");
  assert.equal(await item(page, "a").locator(".session-triage").textContent(), "Not analysed yet.");
  assert.equal(await item(page, "a").locator("button.analyse").isDisabled(), false);

  await item(page, "a").locator("button.zip").click();
  await wait_for_text(page, '#report-sessions li[data-id="a"] button.zip', "Create .zip…");
  assert.equal(await page.textContent("#report-msg"), "Creating the .zip (converting the frames to PNG)…");
  await release(page, "report_zip");
  await wait_for_text(page, "#report-msg", "Created /r/quorvane2-report-a.zip (3.0 MB).");
  assert.deepEqual(await args_of(page, "report_zip"), [{ id: "a", notes: "  the sky is pink " }]);
  assert.deepEqual(await args_of(page, "reveal"), [{ path: "/r/quorvane2-report-a.zip" }]);
  assert.equal(await page.inputValue("#report-notes"), "  the sky is pink ");
  assert.deepEqual(await texts(page, '#report-sessions li[data-id="a"] .row button'), [
    "Analyse", "Create .zip", "Open folder", "Open the analysis", "Show the .zip",
  ]);
});

test("report-changed reloads the list; a failed reload keeps it", async () => {
  const page = await open_tab({
    report_list: [{ ok: [info("a")] }, { ok: [info("a"), info("b")] }, { error: "the reports folder is gone" }],
  });
  await page.waitForSelector('#report-sessions li[data-id="a"]');
  await emit(page, "report-changed", null);
  await page.waitForSelector('#report-sessions li[data-id="b"]');
  await page.locator("#report-refresh").click();
  await wait_for_text(page, "#report-msg", "the reports folder is gone");
  assert.equal(await page.locator("#report-sessions li.session").count(), 2);
  await page.locator("#report-issue").click();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "open_url" && c.args.url.endsWith("/issues/new")));
});

test("Play in debug mode starts the game with the debug flag; without an install it is off", async () => {
  const started = { log: "/g/game.log", backup: null, backupError: null, report: "/r/20250301-142611" };
  const page = await open_tab({ get_status: { ok: status_installed }, play: { ok: started } });
  assert.equal(await page.locator("#report-play").isDisabled(), false);
  await page.locator("#report-play").click();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "play"));
  assert.deepEqual(await args_of(page, "play"), [{ diagnostic: true }]);
  await page.waitForFunction(() => document.getElementById("report-play").classList.contains("hidden"));

  const bare = await open_tab({});
  assert.equal(await bare.locator("#report-play").isDisabled(), true);
});
