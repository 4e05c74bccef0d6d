// The Advanced tools and the mod packs: the game log viewer (poll, filter,
// classes, copy), the mods list's order, the shader cache card and the start
// command preview.
import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { calls, default_settings, release, status_installed } from "../support/fake_bridge.mjs";
import { answered, track_answers, wait_for_answers } from "../support/answers.mjs";

const open = page_suite();
const english = { ok: { ...default_settings, uiLang: "en" } };
const hostile = "<b>x</b> $& $1 {code} {{e}}";

const count_of = async (page, cmd) => (await calls(page)).filter((c) => c === cmd).length;
const args_of = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const wait_for_text = (page, sel, text) =>
  page.waitForFunction(([s, t]) => document.querySelector(s).textContent === t, [sel, text]);
// For a page opened with `clock`: the time passes at once, every timer due in it fired in turn.
const pause = (page, ms) => page.clock.runFor(ms);

const log = (over = {}) => ({ path: "/g/game.log", exists: true, size: 2048, modified: 0, text: "", truncated: false, ...over });

/** Opens the log tab with follow switched off first, so only the test loads the log. */
async function open_log_tab(answers, { follow = false, clock = false } = {}) {
  const page = await open({ answers: { get_settings: english, get_status: { ok: status_installed }, ...answers }, clock });
  if (!follow) await page.evaluate(() => (document.getElementById("glog-follow").checked = false));
  await track_answers(page);
  await page.click('.nav[data-view="advanced"]');
  await page.click('.tab[data-tab="log"]');
  await wait_for_answers(page, "read_game_log", 1);
  return page;
}

/** The log view's lines: their text, class and highlighted parts. */
const view_lines = (page) =>
  page.evaluate(() => {
    const lines = [];
    let current = { text: "", cls: "", marks: [] };
    const walk = (node, cls) => {
      for (const child of node.childNodes) {
        if (child.nodeType === Node.TEXT_NODE) {
          for (const [i, piece] of child.data.split("\n").entries()) {
            if (i > 0) {
              lines.push(current);
              current = { text: "", cls: "", marks: [] };
            }
            current.text += piece;
            if (piece) current.cls = cls;
          }
        } else {
          if (child.tagName === "MARK") current.marks.push(child.textContent);
          walk(child, child.tagName === "SPAN" ? child.className : cls);
        }
      }
    };
    walk(document.getElementById("glog"), "");
    return lines;
  });

test("with no game started the log tab says so and shows the path the log will have", async () => {
  const page = await open_log_tab({});
  assert.equal(await page.textContent("#glog-state"), "No game log yet: it appears after the first Play.");
  assert.equal(await page.textContent("#glog-path"), "/g/game.log");
  assert.equal(await page.textContent("#glog"), "");
  assert.deepEqual(await args_of(page, "read_game_log"), [{ maxBytes: 524288 }]);
});

test("the log view colours problems, filters with a highlight and copies what it shows", async () => {
  const text = [
    "boot ok",
    "[gpu] shader compile ERROR in <b>main</b>",
    "texture missing: $& {code}",
    "3 errors reported",
    "FATAL: Shader cache full",
    "",
  ].join("\n");
  const page = await open_log_tab({ read_game_log: { ok: log({ text, size: 1536, modified: 1700000000 }) } });
  assert.deepEqual(await view_lines(page), [
    { text: "boot ok", cls: "", marks: [] },
    { text: "[gpu] shader compile ERROR in <b>main</b>", cls: "l-err", marks: [] },
    { text: "texture missing: $& {code}", cls: "l-warn", marks: [] },
    { text: "3 errors reported", cls: "", marks: [] },
    { text: "FATAL: Shader cache full", cls: "l-err", marks: [] },
  ]);
  assert.equal(await page.locator("#glog b").count(), 0);
  assert.match(await page.textContent("#glog-state"), /^5 lines shown · 1\.5 KB · updated .+\.$/);

  await page.fill("#glog-filter", "  shader ");
  assert.deepEqual(await view_lines(page), [
    { text: "[gpu] shader compile ERROR in <b>main</b>", cls: "l-err", marks: ["shader"] },
    { text: "FATAL: Shader cache full", cls: "l-err", marks: ["Shader"] },
  ]);
  assert.match(await page.textContent("#glog-state"), /^2 lines shown · /);
  await page.fill("#glog-filter", "$& {");
  assert.deepEqual(await view_lines(page), [{ text: "texture missing: $& {code}", cls: "l-warn", marks: ["$& {"] }]);

  // Copy puts the shown lines on the clipboard.
  await page.evaluate(() => {
    window.__copied = [];
    navigator.clipboard.writeText = (t) => (window.__copied.push(t), Promise.resolve());
  });
  await page.fill("#glog-filter", "");
  await page.check("#glog-errors");
  await page.click("#glog-copy");
  await page.fill("#glog-filter", "no such line");
  assert.deepEqual(await view_lines(page), []);
  assert.match(await page.textContent("#glog-state"), /^0 lines shown · /);
  await page.click("#glog-copy");
  assert.deepEqual(await page.evaluate(() => window.__copied), [
    "[gpu] shader compile ERROR in <b>main</b>\ntexture missing: $& {code}\nFATAL: Shader cache full\n",
    "",
  ]);
});

test("a long log shows its last 4000 lines and the note that only its tail is read", async () => {
  const text = Array.from({ length: 4100 }, (_, i) => `line ${i}`).join("\n") + "\n";
  const page = await open_log_tab({ read_game_log: { ok: log({ text, size: 3 * 1024 * 1024, truncated: true }) } });
  assert.match(
    await page.textContent("#glog-state"),
    /^4000 lines shown · 3\.0 MB · updated \. Only the last 512 KB of the file is read\.$/,
  );
  const shown = await page.textContent("#glog");
  assert.ok(shown.startsWith("line 100\n") && shown.endsWith("line 4099\n"));
  // A first draw starts at the end.
  assert.ok(await page.locator("#glog").evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight <= 30));
});

test("the poll redraws only a changed log and keeps the reader's place; leaving the tab stops it", async () => {
  const text = Array.from({ length: 300 }, (_, i) => `line ${i}`).join("\n") + "\n";
  const first = log({ text, size: 100, modified: 1700000000 });
  const grown = log({ text: text + "line 300\n", size: 109, modified: 1700000001 });
  const page = await open_log_tab({ read_game_log: [{ ok: first }, { ok: first }, { ok: first }, { ok: grown }] }, { follow: true, clock: true });

  // The reader scrolls up and selects a line; unchanged answers leave both alone.
  await page.evaluate(() => {
    const view = document.getElementById("glog");
    view.scrollTop = 100;
    window.__first_node = view.firstChild;
  });
  await wait_for_answers(page, "read_game_log", 3);
  assert.ok(await page.evaluate(() => document.getElementById("glog").firstChild === window.__first_node));
  assert.equal(await page.locator("#glog").evaluate((el) => el.scrollTop), 100);

  // A changed answer is drawn, still where the reader was.
  await wait_for_answers(page, "read_game_log", 4);
  assert.ok(await page.evaluate(() => document.getElementById("glog").firstChild !== window.__first_node));
  assert.match(await page.textContent("#glog"), /line 300\n$/);
  assert.equal(await page.locator("#glog").evaluate((el) => el.scrollTop), 100);

  // Another view: within a tick the poll stops for good.
  await page.click('.nav[data-view="performance"]');
  await pause(page, 2500);
  const after_leaving = await count_of(page, "read_game_log");
  await pause(page, 4500);
  assert.equal(await count_of(page, "read_game_log"), after_leaving);

  // Back on the tab a forced load draws at once, and follow switched off stops the poll again.
  await page.click('.nav[data-view="advanced"]');
  await wait_for_answers(page, "read_game_log", after_leaving + 1);
  assert.ok(await page.locator("#glog").evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight <= 30));
  await page.evaluate(() => document.getElementById("glog-follow").click());
  const unfollowed = await count_of(page, "read_game_log");
  await pause(page, 4500);
  assert.equal(await count_of(page, "read_game_log"), unfollowed);
});

test("a failed log read shows its text and keeps the lines; the log path opens in the file manager", async () => {
  const page = await open_log_tab({
    read_game_log: [{ ok: log({ text: "kept line\n" }) }, { error: hostile }],
    reveal: { ok: null },
  });
  await page.click("#glog-refresh");
  await wait_for_answers(page, "read_game_log", 2);
  assert.equal(await page.textContent("#glog-state"), hostile);
  assert.equal(await page.textContent("#glog"), "kept line\n");
  await page.click("#glog-open");
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "reveal"));
  assert.deepEqual(await args_of(page, "reveal"), [{ path: "/g/game.log" }]);
});

const pack = (name, textures = 1, description = "") => ({ name, textures, description });

/** The checkbox of the pack with this name. */
const pack_box = (page, name) =>
  page.locator("#mods-list li").filter({ has: page.locator("strong", { hasText: new RegExp(`^${name}$`) }) }).locator("input");
const pack_button = (page, name, label) =>
  page.locator("#mods-list li").filter({ has: page.locator("strong", { hasText: new RegExp(`^${name}$`) }) }).getByText(label);

/** The mods list as shown: name, ticked, the up and down buttons' states ("" when absent). */
const mods_rows = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("#mods-list li")].map((li) => {
      const box = li.querySelector("input[type=checkbox]");
      const buttons = [...li.querySelectorAll("button")].map((b) => `${b.textContent}${b.disabled ? "-" : "+"}`).join(" ");
      return `${box?.checked ? "[x]" : "[ ]"} ${li.querySelector("strong")?.textContent ?? li.textContent} ${buttons}`.trim();
    }),
  );

/** Waits until the latest settings save holds this `mods` list (saves wait 250 ms for the last change). */
async function saved_mods(page, expected) {
  const latest = () => window.__calls.filter((c) => c.cmd === "save_settings").at(-1)?.args.settings.mods;
  await page
    .waitForFunction(
      (e) => JSON.stringify(window.__calls.filter((c) => c.cmd === "save_settings").at(-1)?.args.settings.mods) === e,
      JSON.stringify(expected),
      { timeout: 10000 },
    )
    .catch(() => undefined);
  assert.deepEqual(await page.evaluate(latest), expected);
}

test("mod packs: enabled packs lead in their order, ticking appends, arrows swap, the settings follow", async () => {
  const listing = { dir: "/mods", packs: [pack("A", 3, hostile), pack("B", 1), pack("C", 12, "HD <i>UI</i>")] };
  const page = await open({
    answers: { get_settings: { ok: { ...default_settings, uiLang: "en", mods: ["Gone", "C"] } }, list_mods: { ok: listing } },
  });
  await page.click('.nav[data-view="game"]');
  assert.deepEqual(await mods_rows(page), ["[x] C ↑- ↓-", "[ ] A", "[ ] B"]);
  const details = await page.locator("#mods-list li .small").allTextContents();
  assert.deepEqual(details, ["HD <i>UI</i> · 12 texture(s)", `${hostile} · 3 texture(s)`, "1 texture(s)"]);
  assert.equal(await page.locator("#mods-list i").count(), 0);
  assert.equal(await page.getAttribute("#mods-list li button", "title"), "Move up");

  await pack_box(page, "B").check();
  assert.deepEqual(await mods_rows(page), ["[x] C ↑- ↓+", "[x] B ↑+ ↓-", "[ ] A"]);
  await saved_mods(page, ["C", "B"]);
  await pack_box(page, "A").check();
  await pack_button(page, "A", "↑").click();
  assert.deepEqual(await mods_rows(page), ["[x] C ↑- ↓+", "[x] A ↑+ ↓+", "[x] B ↑+ ↓-"]);
  await saved_mods(page, ["C", "A", "B"]);
  await pack_box(page, "C").uncheck();
  assert.deepEqual(await mods_rows(page), ["[x] A ↑- ↓+", "[x] B ↑+ ↓-", "[ ] C"]);
  await pack_button(page, "B", "↑").click();
  await saved_mods(page, ["B", "A"]);
});

test("mod packs: a pack gone from the folder leaves the list on focus but stays in the settings until a change", async () => {
  const page = await open({
    answers: {
      get_settings: { ok: { ...default_settings, uiLang: "en", mods: ["B", "A"] } },
      list_mods: [{ ok: { dir: "/mods", packs: [pack("A"), pack("B")] } }, { ok: { dir: "/mods", packs: [pack("A"), pack("C")] } }, { error: "boom" }],
      reveal: { ok: null },
    },
  });
  await page.click('.nav[data-view="game"]');
  assert.deepEqual(await mods_rows(page), ["[x] B ↑- ↓+", "[x] A ↑+ ↓-"]);
  await track_answers(page);
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
  await wait_for_answers(page, "list_mods", 1);
  assert.deepEqual(await mods_rows(page), ["[x] A ↑- ↓-", "[ ] C"]);
  assert.equal(await count_of(page, "save_settings"), 0);
  await pack_box(page, "C").check();
  await saved_mods(page, ["A", "C"]);

  // A failed listing shows no packs; the folder button fetches first, then reveals nothing without a listing.
  await page.click("#mods-refresh");
  await wait_for_answers(page, "list_mods", 2);
  assert.deepEqual(await page.locator("#mods-list li").allTextContents(), ["No packs yet: put a folder of PNGs in the mods folder."]);
  await page.click("#mods-open");
  await wait_for_answers(page, "list_mods", 3);
  assert.equal(await count_of(page, "reveal"), 0);
});

test("the mods folder button reveals the listed folder", async () => {
  const page = await open({ answers: { list_mods: { ok: { dir: "/Users/ana/mods $&", packs: [] } }, reveal: { ok: null } } });
  await page.click('.nav[data-view="game"]');
  await page.click("#mods-open");
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "reveal"));
  assert.deepEqual(await args_of(page, "reveal"), [{ path: "/Users/ana/mods $&" }]);
});

test("the shader cache card: size, off, clear and its failure; a failed info hides the card for good", async () => {
  const on = { path: "/sc", bytes: 1536, files: 3 };
  const page = await open({
    answers: {
      get_settings: english,
      shader_cache_info: [{ ok: on }, { ok: { path: "/sc", bytes: 0, files: 0 } }, { ok: on }, { ok: { path: null, bytes: 0, files: 0 } }, { error: "boom" }, { ok: on }],
      shader_cache_clear: [{ ok: null }, { error: "the game is running: quit it first" }],
    },
  });
  await track_answers(page);
  await page.click('.nav[data-view="advanced"]');
  await page.click('.tab[data-tab="updates"]');
  await wait_for_answers(page, "shader_cache_info", 1);
  assert.equal(await page.textContent("#sc-info"), "1.5 KB in 3 file(s)");
  assert.ok(!(await page.locator("#sc-clear").isDisabled()));

  await page.click("#sc-clear");
  await wait_for_answers(page, "shader_cache_info", 2);
  assert.equal(await page.textContent("#sc-info"), "0 B in 0 file(s) — cleared");
  assert.ok(await page.locator("#sc-clear").isDisabled());

  await page.click('.tab[data-tab="log"]');
  await page.click('.tab[data-tab="updates"]');
  await wait_for_answers(page, "shader_cache_info", 3);
  await page.click("#sc-clear");
  await wait_for_answers(page, "shader_cache_info", 4);
  assert.equal(await page.textContent("#sc-info"), "Off (PS3_SHADER_CACHE is empty or 0 in the environment variables). — the game is running: quit it first");
  assert.ok(await page.locator("#sc-clear").isDisabled());

  for (const n of [5, 6]) {
    await page.click('.tab[data-tab="log"]');
    await page.click('.tab[data-tab="updates"]');
    await wait_for_answers(page, "shader_cache_info", n);
    assert.ok(await page.locator("#shadercache-card").evaluate((el) => el.classList.contains("hidden")));
  }
});

test("the preview shows the unsaved settings at once and follows each save", async () => {
  const page = await open({
    answers: {
      get_settings: english,
      list_mods: { ok: { dir: "/mods", packs: [pack("HD")] } },
      // Held, so the tab below opens before the save is done.
      save_settings: { ok: null, held: true },
      launch_preview: [{ ok: "PS3_A=1 /bin/sh '/p/run.sh'" }, { ok: `PS3_MODS='${hostile}' /bin/sh '/p/run.sh'` }, { error: "no built game" }],
    },
  });
  await track_answers(page);
  await page.click('.nav[data-view="game"]');
  await page.locator("#mods-list input").check();
  // Opening the tab before the save fetches at once, with the unsaved change.
  await page.click('.nav[data-view="advanced"]');
  await page.click('.tab[data-tab="env"]');
  await wait_for_answers(page, "launch_preview", 1);
  assert.equal(await page.textContent("#preview"), "PS3_A=1 /bin/sh '/p/run.sh'");
  const sent = await args_of(page, "launch_preview");
  assert.deepEqual(sent[0].settings.mods, ["HD"]);
  assert.equal(Object.keys(sent[0].settings).length, Object.keys(default_settings).length);

  // The save fetches it again.
  await release(page, "save_settings");
  await wait_for_answers(page, "save_settings", 1);
  await wait_for_answers(page, "launch_preview", 2);
  assert.equal(await page.textContent("#preview"), `PS3_MODS='${hostile}' /bin/sh '/p/run.sh'`);

  await page.click('.tab[data-tab="log"]');
  await page.click('.tab[data-tab="env"]');
  await wait_for_answers(page, "launch_preview", 3);
  assert.equal(await page.textContent("#preview"), "no built game");
  assert.equal(await answered(page, "launch_preview"), 3);
});
