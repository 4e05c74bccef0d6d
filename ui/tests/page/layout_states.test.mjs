// How the layout follows the page's state: which settings rows fade, which
// empty lists and logs stay hidden until they have content, and where a long
// path wraps.
import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { default_settings, emit, status_installed } from "../support/fake_bridge.mjs";

const open = page_suite();
const english = { ok: { ...default_settings, uiLang: "en" } };

const shown = (page, sel) => page.locator(sel).isVisible();
const row_opacity = (page, id) => page.locator(`#${id}`).evaluate((el) => getComputedStyle(el.closest(".opt")).opacity);

test("a settings row fades with its disabled input or select, never with a disabled button", async () => {
  // No colour look-up file and no preset: the clear button and the strength are off. Rumble off: its test button is off.
  const page = await open({ answers: { get_settings: { ok: { ...default_settings, uiLang: "en", rumble: false } } } });
  await page.click('.nav[data-view="graphics"]');
  assert.ok(await page.locator("#lut-clear").isDisabled());
  assert.ok(!(await page.locator("#lut-pick").isDisabled()));
  assert.equal(await row_opacity(page, "lut-pick"), "1", "the row of a working Choose… button");
  assert.equal(await row_opacity(page, "lut-strength"), "0.45");
  assert.equal(await row_opacity(page, "gamma"), "0.45");

  await page.click('.nav[data-view="controls"]');
  assert.ok(await page.locator("#rumble-test").isDisabled());
  assert.equal(await row_opacity(page, "rumble-test"), "1");
  assert.equal(await row_opacity(page, "rumble-strength"), "0.45");
  assert.equal(await row_opacity(page, "heartbeat"), "0.45");
});

test("the run card shows its requirements, steps and log only once a run has filled them", async () => {
  const page = await open({ answers: { get_settings: english } });
  await page.click('.nav[data-view="advanced"]');
  await page.click('.tab[data-tab="install"]');
  const parts = async () => ({
    requirements: await shown(page, 'h3[data-i18n="install.checks"]'),
    steps: await shown(page, 'h3[data-i18n="install.steps"]'),
    log_heading: await shown(page, 'h3[data-i18n="install.log"]'),
    copy: await shown(page, "#copy-log"),
    log: await shown(page, "#log"),
  });
  const none = { requirements: false, steps: false, log_heading: false, copy: false, log: false };
  assert.deepEqual(await parts(), none);

  await emit(page, "rebuild-line", "LOG preparing");
  await page.waitForSelector("#log");
  assert.deepEqual(await parts(), { ...none, log_heading: true, copy: true, log: true });
  await emit(page, "rebuild-line", "CHECK ok git git found");
  await page.waitForSelector("#checks li");
  assert.deepEqual(await parts(), { ...none, requirements: true, log_heading: true, copy: true, log: true });
  await emit(page, "rebuild-line", "PLAN - venv run Python environment");
  await page.waitForSelector("#steps li");
  assert.deepEqual(await parts(), { requirements: true, steps: true, log_heading: true, copy: true, log: true });
});

test("the game log tab shows no empty log box while there is no log", async () => {
  const log = (exists) => ({ ok: { path: "/g/game.log", exists, size: 6, modified: 0, text: exists ? "hello\n" : "", truncated: false } });
  const page = await open({ answers: { get_settings: english, read_game_log: [log(false), log(true)] } });
  await page.click('.nav[data-view="advanced"]');
  await page.click('.tab[data-tab="log"]');
  await page.waitForFunction(() => document.getElementById("glog-state").textContent !== "");
  assert.equal(await shown(page, "#glog"), false);
  assert.equal(await page.textContent("#glog-state"), "No game log yet: it appears after the first Play.");
  await page.click("#glog-refresh");
  await page.waitForSelector("#glog");
  assert.equal(await page.textContent("#glog"), "hello\n");
});

test("a long path wraps between its folders, not inside a folder's name", async () => {
  const installDir = "/Users/ana/Library/Containers/quorvane2recomp/Data/Library/install";
  const page = await open({
    viewport: { width: 880, height: 600 },
    answers: { get_settings: english, get_status: { ok: { ...status_installed, installDir } } },
  });
  // Where each line of the folder's value starts, by the character that comes before it.
  const breaks = await page.locator("#status-list dd").last().evaluate((dd) => {
    const range = document.createRange();
    const before = [];
    let top = null;
    let text = "";
    for (const node of dd.childNodes) {
      if (node.nodeType !== Node.TEXT_NODE) continue;
      for (let i = 0; i < node.data.length; i++) {
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const y = Math.round(range.getBoundingClientRect().top);
        if (top !== null && y > top) before.push(text.slice(-1));
        top = y;
        text += node.data[i];
      }
    }
    return { text, before };
  });
  assert.equal(breaks.text, "~/Library/Containers/quorvane2recomp/Data/Library/install");
  assert.ok(breaks.before.length > 0, "the folder fits on one line: the check needs a narrower box");
  for (const char of breaks.before) assert.equal(char, "/", `a line starts inside a name: ${JSON.stringify(breaks)}`);
});
