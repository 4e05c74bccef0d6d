import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { default_settings, emit, status_installed } from "../support/fake_bridge.mjs";

const open = page_suite();

const base_info = {
  appVersion: "0.2.23", sourcesCommit: null, installedCommit: null, rebuildSuggested: false, disabled: false,
  checkedOnline: true, latestVersion: "0.3.0", latestUrl: "https://example.test/releases/tag/v0.3.0",
  latestNotes: null, latestDate: null, newerRelease: true, checkError: null, installBlocker: null,
  installedPending: null,
};

const english = (extra = {}) => ({ get_settings: { ok: { ...default_settings, uiLang: "en", ...extra } } });

function open_with(info, answers = {}, settings = {}) {
  return open({ answers: { ...english(settings), check_updates: { ok: { ...base_info, ...info } }, ...answers } });
}

const text = (page, id) => page.locator(`#${id}`).evaluate((el) => el.textContent);
const hidden = (page, id) => page.locator(`#${id}`).evaluate((el) => el.classList.contains("hidden"));
const disabled = (page, id) => page.locator(`#${id}`).evaluate((el) => el.disabled);
const check_calls = (page) =>
  page.evaluate(() => window.__calls.filter((c) => c.cmd === "check_updates").map((c) => c.args.online));

test("with automatic checks off only offline checks run until Check again or the switch", async () => {
  const page = await open_with({ checkedOnline: false, newerRelease: false, latestVersion: null }, {}, { autoUpdateCheck: false });
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "check_updates"));
  assert.ok((await check_calls(page)).every((online) => online === false));
  await page.evaluate(() => document.getElementById("update-check").click());
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "check_updates" && c.args.online));

  const fresh = await open_with({ checkedOnline: false, newerRelease: false, latestVersion: null }, {}, { autoUpdateCheck: false });
  await fresh.waitForFunction(() => window.__calls.some((c) => c.cmd === "check_updates"));
  await fresh.evaluate(() => {
    const box = document.getElementById("update-auto");
    box.checked = true;
    box.dispatchEvent(new Event("change"));
  });
  await fresh.waitForFunction(() => window.__calls.some((c) => c.cmd === "check_updates" && c.args.online));
});

test("install failures: blocked codes are translated, other texts shown unchanged", async () => {
  const cases = [
    ["blocked:dmg", "The app is running from the disk image: drag it to Applications, open it from there and update."],
    ["blocked:nope", "blocked:nope"],
    ["the download failed: reset", "the download failed: reset"],
  ];
  for (const [error, shown] of cases) {
    const page = await open_with({}, { install_update: { error } });
    await page.waitForFunction(() => !document.getElementById("update-install").classList.contains("hidden"));
    await page.evaluate(() => document.getElementById("update-install").click());
    await page.waitForFunction(() => document.getElementById("update-info").textContent.includes("did not install"));
    assert.equal(await text(page, "update-info"), `Version 0.3.0 of the app is out (you have 0.2.23). The update did not install: ${shown}`);
    assert.ok(!(await hidden(page, "home-update-open")), "the home bar offers the release page after a failure");
  }
});

test("an installed update shows restart and hides install, open and the rebuild suggestion", async () => {
  const page = await open_with({ installedPending: "0.3.0", rebuildSuggested: true, installedCommit: "abc", sourcesCommit: "abd" });
  await page.waitForFunction(() => !document.getElementById("update-restart").classList.contains("hidden"));
  for (const id of ["update-install", "home-update-install", "update-open", "home-update-open", "update-rebuild", "home-update-rebuild"]) {
    assert.ok(await hidden(page, id), id);
  }
  assert.ok(!(await hidden(page, "home-update-restart")));
  assert.match(await text(page, "update-info"), /^Version 0\.3\.0 is installed\. Restart the app to finish/);
  assert.equal(await text(page, "app-version"), "App 0.2.23");
});

test("long release notes are cut to 1,500 characters, as text", async () => {
  const notes = "<b>x</b>" + "n".repeat(1592);
  const page = await open_with({ latestNotes: notes });
  await page.waitForSelector("#update-notes", { state: "attached" });
  const shown = await text(page, "update-notes");
  assert.equal(shown, notes.slice(0, 1500) + "…");
  assert.equal(await page.locator("#update-notes b").count(), 0);
});

test("a download without a known size shows the moving bar and the received size only", async () => {
  const page = await open_with({}, { install_update: { ok: "0.3.0", delay: 600000 } });
  await page.waitForFunction(() => !document.getElementById("update-install").classList.contains("hidden"));
  await page.evaluate(() => document.getElementById("update-install").click());
  await page.waitForFunction(() => !document.querySelector("#update-card .update-progress").classList.contains("hidden"));
  assert.equal(await page.locator("#update-card .update-progress-text").textContent(), "Getting version 0.3.0…");
  await emit(page, "update-progress", { downloaded: 2048, total: null, phase: "download" });
  const row = await page.locator("#update-card .update-progress").evaluate((el) => ({
    bar: el.querySelector(".update-bar").className, width: el.querySelector(".update-bar").style.width,
    text: el.querySelector(".update-progress-text").textContent,
  }));
  assert.ok(row.bar.includes("indeterminate"));
  assert.equal(row.width, "");
  assert.match(row.text, /^Downloading version 0\.3\.0: \S+/);
  assert.ok(!row.text.includes(" of "));
  await emit(page, "update-progress", { downloaded: 683, total: 2048, phase: "download" });
  assert.equal(await page.locator("#update-card .update-bar").evaluate((el) => el.style.width), "33.3%");
  assert.ok(!(await page.locator("#update-card .update-bar").evaluate((el) => el.classList.contains("indeterminate"))));
  await emit(page, "update-progress", { downloaded: 0, total: null, phase: "install" });
  assert.equal(await page.locator("#home-update .update-progress-text").textContent(), "Installing version 0.3.0…");
  assert.ok(await disabled(page, "update-install"));
  assert.ok(await disabled(page, "update-check"));
});

test("while the game runs the release line says so and install is disabled", async () => {
  const page = await open_with({}, { get_status: { ok: { ...status_installed, gameRunning: true } } });
  await page.waitForFunction(() => document.getElementById("home-update-text").textContent.includes("Close the game"));
  assert.equal(await text(page, "home-update-text"), "Version 0.3.0 of the app is out (you have 0.2.23). Close the game before updating the app.");
  assert.ok(await disabled(page, "update-install"));
  assert.ok(await disabled(page, "home-update-install"));
});

test("with updates turned off the switch row and the install button are hidden", async () => {
  const page = await open_with({ disabled: true, checkedOnline: false, newerRelease: false, latestVersion: null });
  await page.waitForFunction(() => document.getElementById("update-info").textContent.includes("turned off"));
  assert.ok(await hidden(page, "update-auto-row"));
  assert.ok(await hidden(page, "update-install"));
  assert.ok(await hidden(page, "home-update"));
});

test("restart refused while the game runs shows the sentence in the home bar", async () => {
  const page = await open_with({ installedPending: "0.3.0" }, { restart_app: { error: "blocked:game" } });
  await page.waitForFunction(() => !document.getElementById("update-restart").classList.contains("hidden"));
  await page.evaluate(() => document.getElementById("update-restart").click());
  await page.waitForFunction(() => document.getElementById("home-update-text").textContent === "Close the game before updating the app.");
});

test("the release notes sit in a framed box that scrolls", async () => {
  const page = await open_with({ latestNotes: Array.from({ length: 40 }, (_, i) => `- fix ${i}`).join("\n") });
  await page.click('.nav[data-view="advanced"]');
  await page.click('.tab[data-tab="updates"]');
  const box = await page.locator("#update-notes").evaluate((el) => {
    const s = getComputedStyle(el);
    return { border: `${s.borderTopWidth} ${s.borderTopStyle}`, padding: s.paddingTop, scrolls: el.scrollHeight > el.clientHeight, height: el.offsetHeight };
  });
  assert.deepEqual(box, { border: "1px solid", padding: "8px", scrolls: true, height: 160 });
});
