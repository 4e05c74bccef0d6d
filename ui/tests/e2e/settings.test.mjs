// Settings and controls through the loopback host: what the page sends reaches the files.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { e2e_suite } from "../support/e2e.mjs";

const suite = e2e_suite();
const { skip, cleanups } = suite;

async function open_page(settings) {
  const home = mkdtempSync(join(tmpdir(), "q2-settings-e2e-"));
  cleanups.push(() => rmSync(home, { recursive: true, force: true }));
  const data = join(home, "Library/Application Support/quorvane2-recomp");
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, "launcher.json"), JSON.stringify(settings));
  const { page } = await suite.open_host_page({ home });
  // Counts the autosave indicator's showings: each follows a save the launcher accepted.
  await page.evaluate(() => {
    const state = document.getElementById("save-state");
    window.__shown = 0;
    new MutationObserver(() => {
      if (state.classList.contains("saving")) window.__shown += 1;
    }).observe(state, { attributes: true, attributeFilter: ["class"] });
  });
  return { page, data };
}

const indicator_shown = (page, n) => page.waitForFunction((n) => window.__shown >= n, n);

/** Moves a slider as a user's drag would end. */
const slide = (page, id, value) =>
  page.evaluate(([id, value]) => {
    const el = document.getElementById(id);
    el.value = value;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  }, [id, value]);

/** Reads a file until `ready` accepts its text; a bound for a loaded machine, not a measure. */
async function file_when(path, ready) {
  for (let i = 0; i < 300; i += 1) {
    const text = existsSync(path) ? readFileSync(path, "utf8") : "";
    if (text && ready(text)) return text;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${path} never reached the expected content`);
}

test("settings changed on the page reach launcher.json with the record's types", { skip }, async () => {
  const { page, data } = await open_page({ uiLang: "en" });
  await page.click('.nav[data-view="graphics"]');
  await page.selectOption("#aniso", "8");
  await slide(page, "contrast", "1.25");
  await page.click('.nav[data-view="controls"]');
  await page.selectOption("#gyro", "60");
  await slide(page, "rumble-strength", "150");
  await slide(page, "mouse-dz", "55");
  await indicator_shown(page, 1);
  const text = await file_when(join(data, "launcher.json"), (t) => JSON.parse(t).mouseDeadzone === 55);
  const saved = JSON.parse(text);
  assert.equal(saved.aniso, 8);
  assert.equal(saved.gyro, 60);
  assert.equal(saved.rumbleStrength, 150);
  assert.equal(saved.mouseDeadzone, 55);
  assert.ok(Math.abs(saved.contrast - 1.25) < 1e-6);
  assert.equal(saved.uiLang, "en");
  assert.equal(await page.textContent("#save-state-text"), "Saved");
});

test("a binding made on the page reaches input.toml", { skip }, async () => {
  const { page, data } = await open_page({ uiLang: "en" });
  await page.click('.nav[data-view="controls"]');
  await page.waitForFunction(() => document.getElementById("controls-path").textContent.endsWith("input.toml"));
  await page.click('#controls-body tr[data-control="cross"] td:nth-of-type(1) .bind');
  await page.keyboard.press("KeyQ");
  await indicator_shown(page, 1);
  const text = await file_when(join(data, "input.toml"), (t) => t.includes("[keyboard]"));
  assert.match(text, /^\[keyboard\]$/m);
  assert.match(text, /^cross\s*= "Q"$/m);
  assert.match(text, /^circle\s*= ""$/m);
  assert.match(text, /^l1\s*= "Middle, Button4, Button5, Button6, Button7, Button8"$/m);
  assert.equal(await page.textContent("#controls-msg"), "Q was moved here from ○.");
});

// Letters the controller also has a name for (a, b, x, y) stay keyboard keys
// after a reload: they light their rows, move between rows and are saved as keys.
test("keyboard letters read back from input.toml as keys, not controller buttons", { skip }, async () => {
  const { page, data } = await open_page({ uiLang: "en" });
  const file = join(data, "input.toml");
  const cell = (control) => `#controls-body tr[data-control="${control}"] td:nth-of-type(1) .bind`;
  const open_controls = async () => {
    await page.click('.nav[data-view="controls"]');
    await page.waitForFunction(() => document.getElementById("controls-path").textContent.endsWith("input.toml"));
  };
  await open_controls();
  await page.click(cell("square"));
  await page.keyboard.press("KeyX");
  await page.click(cell("triangle"));
  await page.keyboard.press("KeyB");
  await indicator_shown(page, 2);
  await file_when(file, (t) => /^triangle\s*= "B"$/m.test(t));

  await page.reload();
  await page.waitForSelector("html[data-ready]", { state: "attached" });
  await open_controls();
  const shown = (control) => page.textContent(cell(control));
  assert.deepEqual(
    [await shown("l2"), await shown("ls_left"), await shown("square"), await shown("triangle")],
    ["Y", "A", "X", "B"],
  );
  const held = () => page.locator("#controls-body tr.held").evaluateAll((rows) => rows.map((r) => r.dataset.control));
  for (const [key, row] of [["KeyY", "l2"], ["KeyA", "ls_left"], ["KeyX", "square"], ["KeyB", "triangle"]]) {
    await page.keyboard.down(key);
    assert.deepEqual(await held(), [row], `${key} held`);
    await page.keyboard.up(key);
  }

  await page.click(cell("circle"));
  await page.keyboard.press("KeyY");
  assert.equal(await page.textContent("#controls-msg"), "Y was moved here from L2.");
  const text = await file_when(file, (t) => /^circle\s*= "Y"$/m.test(t));
  const keyboard = text.slice(text.indexOf("\n[keyboard]\n"), text.indexOf("\n[mouse_buttons]\n"));
  assert.match(keyboard, /^l2\s*= ""$/m);
  assert.match(keyboard, /^ls_left\s*= "A"$/m);
  assert.match(keyboard, /^square\s*= "X"$/m);
  assert.match(keyboard, /^triangle\s*= "B"$/m);
  assert.doesNotMatch(keyboard, /"[abxy]"/);
});
