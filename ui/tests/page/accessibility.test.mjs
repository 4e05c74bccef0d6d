import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { default_settings, emit, status_installed } from "../support/fake_bridge.mjs";

const open = page_suite();

const attribute = (page, selector, name) => page.locator(selector).evaluate((el, n) => el.getAttribute(n), name);

/** The value a progress bar's track announces and the width its fill shows. */
const progress = (page, bar) =>
  page.locator(bar).evaluate((el) => {
    const track = el.parentElement;
    return { role: track.getAttribute("role"), now: track.getAttribute("aria-valuenow"), width: el.style.width };
  });

test("message lines and the autosave state are live regions", async () => {
  const page = await open();
  const lines = ["home-msg", "saves-msg", "controls-msg", "prereq-msg", "install-msg-top", "install-msg", "report-msg", "save-state"];
  for (const id of lines) assert.equal(await attribute(page, `#${id}`, "role"), "status", id);
});

test("the sidebar marks the open view and the tab bar the shown tab", async () => {
  const page = await open();
  const current = () => page.$$eval(".nav[data-view]", (all) => all.filter((b) => b.hasAttribute("aria-current")).map((b) => `${b.dataset.view}=${b.getAttribute("aria-current")}`));
  const selected = () => page.$$eval(".tab[data-tab]", (all) => all.map((b) => `${b.dataset.tab}=${b.getAttribute("aria-selected")}`));
  assert.equal(await attribute(page, ".tabs", "role"), "tablist");
  assert.deepEqual(await page.$$eval(".tab[data-tab]", (all) => all.map((b) => `${b.getAttribute("role")} ${b.getAttribute("aria-controls")}`)), [
    "tab tab-install", "tab tab-updates", "tab tab-log", "tab tab-diagnostics", "tab tab-env",
  ]);
  assert.deepEqual(await page.$$eval(".tab-panel", (all) => all.map((p) => p.getAttribute("role"))), Array(5).fill("tabpanel"));

  // Start-up without an install ends on Advanced > Install.
  assert.deepEqual(await current(), ["advanced=page"]);
  assert.deepEqual(await selected(), ["install=true", "updates=false", "log=false", "diagnostics=false", "env=false"]);
  await page.click('.tab[data-tab="log"]');
  assert.deepEqual(await selected(), ["install=false", "updates=false", "log=true", "diagnostics=false", "env=false"]);
  await page.click('.nav[data-view="graphics"]');
  assert.deepEqual(await current(), ["graphics=page"]);
  // A link of the home view, which is not shown now.
  await page.evaluate(() => document.querySelector('[data-go="advanced:diagnostics"]').click());
  assert.deepEqual(await current(), ["advanced=page"]);
  assert.deepEqual(await selected(), ["install=false", "updates=false", "log=false", "diagnostics=true", "env=false"]);
});

test("the rebuild bar announces the share its fill shows", async () => {
  const page = await open({
    answers: { get_settings: { ok: { ...default_settings, uiLang: "en", gamePaths: ["/Games/QZRV41729"] } }, start_rebuild: { ok: null } },
  });
  assert.deepEqual(await progress(page, "#bar"), { role: "progressbar", now: "0", width: "0%" });
  await page.click("#start");
  await page.waitForSelector("#cancel:not(.hidden)");
  for (const line of ["PLAN 1 toolkit run T", "PLAN 2 ppu run P", "STEP-DONE toolkit"]) await emit(page, "rebuild-line", line);
  await page.waitForFunction(() => parseFloat(document.getElementById("bar").style.width) > 0);
  const bar = await progress(page, "#bar");
  assert.ok(Number(bar.now) > 0 && Number(bar.now) < 100, bar.now);
  assert.equal(Number(bar.now), Math.round(parseFloat(bar.width)));
  await emit(page, "rebuild-exit", 0);
  await page.waitForFunction(() => parseFloat(document.getElementById("bar").style.width) === 100);
  assert.equal((await progress(page, "#bar")).now, "100");
});

test("the update bars announce the download share, and no value while it is unknown", async () => {
  const info = {
    appVersion: "0.2.23", checkedOnline: true, latestVersion: "0.3.0", latestUrl: "https://example.test/v0.3.0",
    newerRelease: true, disabled: false, checkError: null, installBlocker: null, installedPending: null, rebuildSuggested: false,
  };
  const page = await open({ answers: { check_updates: { ok: info }, install_update: { ok: "0.3.0", delay: 600000 } } });
  await page.waitForFunction(() => !document.getElementById("update-install").classList.contains("hidden"));
  await page.evaluate(() => document.getElementById("update-install").click());
  const bars = ["#update-card .update-bar", "#home-update .update-bar"];
  await emit(page, "update-progress", { downloaded: 2048, total: null, phase: "download" });
  for (const bar of bars) assert.deepEqual(await progress(page, bar), { role: "progressbar", now: null, width: "" }, bar);
  await emit(page, "update-progress", { downloaded: 683, total: 2048, phase: "download" });
  for (const bar of bars) assert.deepEqual(await progress(page, bar), { role: "progressbar", now: "33", width: "33.3%" }, bar);
  await emit(page, "update-progress", { downloaded: 0, total: null, phase: "install" });
  for (const bar of bars) assert.equal((await progress(page, bar)).now, null, bar);
});

test("the view fade and the running marker move only when motion is not reduced", async () => {
  for (const [motion, view, marker] of [
    ["no-preference", "view-in", "pulse"],
    ["reduce", "none", "none"],
  ]) {
    const page = await open({ answers: { get_status: { ok: { ...status_installed, gameRunning: true } } } });
    await page.emulateMedia({ reducedMotion: motion });
    await page.click('.nav[data-view="performance"]');
    const animation = (selector) => page.locator(selector).evaluate((el) => getComputedStyle(el).animationName);
    assert.equal(await animation("#view-performance"), view, motion);
    await page.click('.nav[data-view="home"]');
    await page.waitForSelector("#run-state:not(.hidden)");
    assert.equal(await animation("#run-state .pulse"), marker, motion);
  }
});

test("the other changing lines are live regions too", async () => {
  const page = await open();
  for (const id of ["finder-icon-msg", "rumble-test-msg", "sc-info", "update-info", "glog-state"]) {
    assert.equal(await attribute(page, `#${id}`, "role"), "status", id);
  }
});

test("each progress bar is named by the texts beside it", async () => {
  const info = {
    appVersion: "0.2.23", checkedOnline: true, latestVersion: "0.3.0", latestUrl: "https://example.test/v0.3.0",
    newerRelease: true, disabled: false, checkError: null, installBlocker: null, installedPending: null, rebuildSuggested: false,
  };
  const page = await open({
    answers: {
      get_settings: { ok: { ...default_settings, uiLang: "en", gamePaths: ["/Games/QZRV41729"] } },
      start_rebuild: { ok: null },
      check_updates: { ok: info },
      install_update: { ok: "0.3.0", delay: 600000 },
    },
  });
  await page.click("#start");
  await page.waitForSelector("#cancel:not(.hidden)");
  assert.equal(await page.getByRole("progressbar", { name: "Install 0%", exact: true }).count(), 1);

  await page.waitForSelector("#update-install:not(.hidden)", { state: "attached" });
  await page.evaluate(() => document.getElementById("update-install").click());
  await emit(page, "update-progress", { downloaded: 683, total: 2048, phase: "download" });
  const downloading = page.getByRole("progressbar", { name: "Downloading version 0.3.0: 683 B of 2.0 KB", exact: true, includeHidden: true });
  assert.equal(await downloading.count(), 2);
});

test("the tab bar is one stop for Tab, its arrow keys move through the tabs, and each panel is labelled by its tab", async () => {
  const page = await open({ answers: { get_settings: { ok: { ...default_settings, uiLang: "en" } } } });
  const shown = () => page.evaluate(() => ({
    tab: document.querySelector(".tab.active").dataset.tab,
    focused: document.activeElement.dataset.tab ?? document.activeElement.id,
    stops: [...document.querySelectorAll(".tab")].filter((b) => b.tabIndex === 0).map((b) => b.dataset.tab),
  }));
  assert.deepEqual(await shown(), { tab: "install", focused: "", stops: ["install"] });
  await page.focus(".tab.active");
  for (const [key, tab] of [["ArrowRight", "updates"], ["ArrowRight", "log"], ["ArrowLeft", "updates"], ["End", "env"], ["ArrowRight", "install"], ["ArrowLeft", "env"], ["Home", "install"]]) {
    await page.keyboard.press(key);
    assert.deepEqual(await shown(), { tab, focused: tab, stops: [tab] }, key);
  }
  await page.keyboard.press("ArrowLeft");
  assert.ok(await page.locator("#tab-env").evaluate((el) => el.classList.contains("active")));
  for (const [panel, name] of [["install", "Install / rebuild"], ["updates", "Updates"], ["log", "Game log"], ["diagnostics", "Debug mode"], ["env", "Environment"]]) {
    assert.equal(await page.getByRole("tabpanel", { name, exact: true, includeHidden: true }).getAttribute("id"), `tab-${panel}`);
  }
});

test("under reduced motion the update bar of an unknown share stands still", async () => {
  const info = {
    appVersion: "0.2.23", checkedOnline: true, latestVersion: "0.3.0", latestUrl: "https://example.test/v0.3.0",
    newerRelease: true, disabled: false, checkError: null, installBlocker: null, installedPending: null, rebuildSuggested: false,
  };
  for (const [motion, animation] of [["no-preference", "slide"], ["reduce", "none"]]) {
    const page = await open({ answers: { check_updates: { ok: info }, install_update: { ok: "0.3.0", delay: 600000 } } });
    await page.emulateMedia({ reducedMotion: motion });
    await page.waitForSelector("#update-install:not(.hidden)", { state: "attached" });
    await page.evaluate(() => document.getElementById("update-install").click());
    await page.waitForSelector("#home-update .update-bar.indeterminate", { state: "attached" });
    assert.equal(await page.locator("#home-update .update-bar").evaluate((el) => getComputedStyle(el).animationName), animation, motion);
  }
});

test("a keyboard focus shows on a switch's track and on a button; a click leaves no ring", async () => {
  const page = await open({ answers: { get_status: { ok: status_installed } } });
  const ring = (selector) => page.locator(selector).evaluate((el) => getComputedStyle(el).boxShadow);
  const track = "#q-fps + i";
  const unfocused = await ring(track);
  await page.focus("#q-vsync");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "q-fps");
  assert.notEqual(await ring(track), unfocused, "a keyboard-focused switch looks like an unfocused one");
  assert.match(await ring(track), /rgba\(54, 214, 255/);

  await page.click("#q-vsync");
  assert.equal(await page.evaluate(() => document.activeElement.id), "q-vsync");
  assert.equal(await ring("#q-vsync + i"), unfocused, "a clicked switch keeps a ring");
  const nav = '.nav[data-view="graphics"]';
  await page.click(nav);
  assert.ok(await page.locator(nav).evaluate((el) => el === document.activeElement));
  assert.equal(await ring(nav), "none", "a clicked button keeps a ring");
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  assert.ok(await page.locator(nav).evaluate((el) => el === document.activeElement));
  assert.match(await ring(nav), /rgba\(54, 214, 255/);
});
