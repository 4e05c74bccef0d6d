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
