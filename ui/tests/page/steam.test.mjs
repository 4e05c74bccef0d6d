// The home view's Steam buttons: when they show, adding and removing, and the
// wait for Steam to quit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { calls, default_settings, status_installed, status_not_installed } from "../support/fake_bridge.mjs";
import { track_answers, wait_for_answers } from "../support/answers.mjs";

const open = page_suite();
const english = { ok: { ...default_settings, uiLang: "en" } };
const hostile = "<b>x</b> $& $1 {code} {{e}}";

const count_of = async (page, cmd) => (await calls(page)).filter((c) => c === cmd).length;
const wait_for_text = (page, sel, text) =>
  page.waitForFunction(([s, t]) => document.querySelector(s).textContent === t, [sel, text]);
const wait_for_call = (page, cmd, n = 1) =>
  page.waitForFunction(([c, k]) => window.__calls.filter((x) => x.cmd === c).length >= k, [cmd, n]);
const shown = () => ["steam-add", "steam-remove"].map((id) => !document.getElementById(id).classList.contains("hidden"));

const steam = (over = {}) => ({ available: true, installed: true, running: false, users: 2, added: 1, ...over });

test("the Steam buttons show for usable Steam by how many accounts have the entry", async () => {
  const cases = [
    [steam(), status_installed, [true, true]],
    [steam({ added: 0 }), status_installed, [true, false]],
    [steam({ added: 2 }), status_installed, [false, true]],
    [steam({ available: false }), status_installed, [false, false]],
    [steam({ installed: false }), status_installed, [false, false]],
    [steam(), { ...status_installed, os: "linux" }, [false, false]],
    [steam(), status_not_installed, [false, false]],
    [null, status_installed, [false, false]],
    [steam({ added: 0, users: 0 }), status_installed, [false, false]],
  ];
  // One page: each opening of the home view fetches the next status and Steam status.
  const page = await open({
    answers: {
      get_status: [{ ok: status_installed }, ...cases.map(([, status]) => ({ ok: status }))],
      steam_status: [{ ok: steam({ added: 2 }) }, ...cases.map(([answer]) => (answer ? { ok: answer } : { error: "no" }))],
    },
  });
  await wait_for_call(page, "steam_status");
  await track_answers(page);
  for (const [index, [answer, , expected]] of cases.entries()) {
    await page.click('.nav[data-view="home"]');
    await wait_for_answers(page, "steam_status", index + 1);
    assert.deepEqual(await page.evaluate(shown), expected, JSON.stringify(answer));
  }
});

/** The dialog calls made so far: their message and labels. */
const dialogs = (page) =>
  page.evaluate(() => window.__calls.filter((c) => c.cmd === "plugin:dialog|message").map((c) => c.args));

test("adding to Steam asks first, adds when Steam is closed and says when the art is missing", async () => {
  const page = await open({
    answers: {
      get_settings: english,
      get_status: { ok: status_installed },
      steam_status: { ok: steam({ added: 0 }) },
      "plugin:dialog|message": [{ ok: false }, { ok: true }, { ok: true }],
      steam_add: [{ ok: { users: 2, art: true } }, { ok: { users: 1, art: false } }],
    },
  });
  await page.click("#steam-add");
  await wait_for_call(page, "plugin:dialog|message");
  const [confirm] = await dialogs(page);
  assert.equal(confirm.title, "Add to Steam");
  assert.equal(confirm.kind, "info");
  assert.equal(confirm.okLabel, "Add to Steam");
  assert.equal(confirm.cancelLabel, "Cancel");
  assert.match(confirm.message, /^Add quORVANE 2 to Steam as a non-Steam game\?/);
  assert.equal(await count_of(page, "steam_add"), 0);

  await page.click("#steam-add");
  await wait_for_text(page, "#home-msg", "Added to Steam (2 account(s)). Open Steam: quORVANE 2 is in your library, and in Big Picture it starts with the controller.");
  await page.click("#steam-add");
  await page.waitForFunction(() => document.getElementById("home-msg").textContent.startsWith("Added to Steam (1 account(s))"));
  assert.match(await page.textContent("#home-msg"), / \(Without cover art: your copy's ICON0\.PNG was not found\.\)$/);
  assert.equal(await count_of(page, "steam_quit"), 0);
  assert.equal(await count_of(page, "steam_add"), 2);
});

test("with Steam open: declining the quit leaves the entry; accepting waits for Steam to close", async () => {
  const running = { ok: steam({ running: true }) };
  const page = await open({
    answers: {
      get_settings: english,
      get_status: { ok: status_installed },
      // The refresh; the first click's check and its closing fetch; the second click's
      // check and three polls, of which the last finds Steam closed.
      steam_status: [{ ok: steam() }, running, running, running, running, running, { ok: steam() }],
      "plugin:dialog|message": [{ ok: false }, { ok: "Quit Steam" }],
      steam_quit: { error: "Steam did not answer" },
      steam_remove: { ok: 0 },
    },
  });
  await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === "steam_status").length >= 1);
  await page.click("#steam-remove");
  await wait_for_text(page, "#home-msg", "Steam is open: quit it first (it rewrites its list of games when it closes), then try again.");
  await page.waitForFunction(() => !document.getElementById("steam-remove").disabled);
  const [quit_ask] = await dialogs(page);
  assert.deepEqual(
    { title: quit_ask.title, kind: quit_ask.kind, ok: quit_ask.okLabel, cancel: quit_ask.cancelLabel },
    { title: "Steam", kind: "warning", ok: "Quit Steam", cancel: "Cancel" },
  );
  assert.equal(await count_of(page, "steam_remove"), 0);
  assert.equal(await count_of(page, "steam_quit"), 0);

  await page.click("#steam-remove");
  await wait_for_text(page, "#home-msg", "Waiting for Steam to close…");
  assert.ok(await page.locator("#steam-remove").isDisabled());
  await wait_for_text(page, "#home-msg", "quORVANE 2 was not in Steam.");
  const list = await calls(page);
  const quit_at = list.indexOf("steam_quit");
  assert.ok(quit_at > 0);
  assert.deepEqual(list.slice(quit_at).filter((c) => c === "steam_status" || c === "steam_remove"), [
    "steam_status", "steam_status", "steam_status", "steam_remove", "steam_status",
  ]);
  await page.waitForFunction(() => !document.getElementById("steam-remove").disabled);
});

test("Steam failures: steam-running is translated, other texts are shown as they are", async () => {
  const page = await open({
    answers: {
      get_settings: english,
      get_status: { ok: status_installed },
      steam_status: { ok: steam() },
      steam_remove: [{ error: "steam-running" }, { error: hostile }, { ok: 2 }],
    },
  });
  await page.click("#steam-remove");
  await wait_for_text(page, "#home-msg", "Steam is open: quit it first (it rewrites its list of games when it closes), then try again.");
  await page.waitForFunction(() => !document.getElementById("steam-remove").disabled);
  await page.click("#steam-remove");
  await wait_for_text(page, "#home-msg", `Steam: ${hostile}`);
  await page.waitForFunction(() => !document.getElementById("steam-remove").disabled);
  await page.click("#steam-remove");
  await wait_for_text(page, "#home-msg", "Removed from Steam, with its art.");
});

test("Steam that does not close within 40 polls ends the action with the quit-failed message", async () => {
  const page = await open({
    answers: {
      get_settings: english,
      get_status: { ok: status_installed },
      steam_status: [{ ok: steam() }, { ok: steam({ running: true }) }],
      "plugin:dialog|message": { ok: true },
      steam_quit: { ok: null },
    },
    clock: true,
  });
  await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === "steam_status").length >= 1);
  await page.click("#steam-remove");
  // The 40 polls half a second apart pass on the page's clock at once, and a second more.
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "steam_quit"));
  await page.clock.runFor(40 * 500 + 1000);
  await page.waitForFunction(
    () => document.getElementById("home-msg").textContent === "Steam did not close. Quit it (Steam > Quit Steam) and try again.",
  );
  await page.waitForFunction(() => !document.getElementById("steam-remove").disabled);
  const list = await calls(page);
  const quit_at = list.indexOf("steam_quit");
  assert.equal(list.slice(quit_at).filter((c) => c === "steam_status").length, 40 + 1);
  assert.equal(await count_of(page, "steam_remove"), 0);
});
