// The Game view's saves, backups and trophies sections against overview fixtures.
import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { default_settings, release } from "../support/fake_bridge.mjs";
import { answered, track_answers, wait_for_answers } from "../support/answers.mjs";

const open = page_suite();
const english = { ok: { ...default_settings, uiLang: "en" } };
const hostile = "<b>x</b> $& $1 {slot} {{e}}";
const pixel = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

const hidden = (page, sel) => page.locator(sel).evaluate((el) => el.classList.contains("hidden"));
const args_of = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const count_of = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).length, cmd);
const texts = (page, sel) => page.locator(sel).allTextContents();
const disabled = (page, sel) => page.locator(sel).evaluate((el) => el.disabled);

function slot(side, user, name, extra = {}) {
  return {
    side, user, name, path: `/${side}/${user}/${name}`, title: "Q2", subtitle: "", detail: "", modified: 1700049600,
    size: 2048, files: 3, icon: null, stateHash: null, sfo: true, ...extra,
  };
}

function backup(id, extra = {}) {
  return { id, created: 1700049600, reason: "manual", source: "port", user: "00000001", slots: ["SLOT00"], labels: {}, size: 4096, trophies: false, ...extra };
}

function overview(extra = {}) {
  return {
    port: [], rpcs3: [], rpcs3Users: [], backups: [], portDir: "/port/savedata", rpcs3Dir: "/rpcs3/home",
    backupsDir: "/data/backups", gameRunning: false, rpcs3Running: false, ...extra,
  };
}

const one_slot = overview({
  port: [slot("port", "00000001", "SLOT00", { subtitle: "Chapter 1" })],
  rpcs3: [slot("rpcs3", "00000001", "SLOT00")],
  rpcs3Users: ["00000001"],
  backups: [backup("20231115-120000-manual")],
});

/** Opens the page in English and the Game view; waits until the first overview is drawn. */
async function open_game(answers = {}, settings = english) {
  const page = await open({ answers: { get_settings: settings, ...answers } });
  await track_answers(page);
  await page.click('.nav[data-view="game"]');
  await wait_for_answers(page, "saves_overview", 1);
  return page;
}

/** Clicks and waits until the overview that follows the operation has been drawn. */
async function click_and_reload(page, locator) {
  const before = await answered(page, "saves_overview");
  await locator.click();
  await wait_for_answers(page, "saves_overview", before + 1);
}

test("no slot at all: the empty texts, no picker and Export disabled", async () => {
  const page = await open_game();
  assert.deepEqual(await texts(page, "#saves-port"), ["No save yet."]);
  assert.deepEqual(await texts(page, "#saves-rpcs3"), ["No RPCS3 user folder found in ."]);
  assert.deepEqual(await texts(page, "#saves-backups"), ["No backup yet."]);
  assert.ok(await hidden(page, "#saves-user-wrap"));
  assert.ok(await hidden(page, "#saves-busy"));
  assert.ok(await hidden(page, "#saves-rpcs3-open"));
  assert.ok(await disabled(page, "#saves-export-zip"));
  assert.ok(!(await disabled(page, "#saves-backup-all")));
  assert.ok(!(await disabled(page, "#saves-import-zip")));
  assert.equal(await page.inputValue("#saves-keep"), "10");
});

test("the emulator user: a single one is selected without a picker, else 00000001, else the first", async () => {
  const users = (list) =>
    overview({
      rpcs3Dir: "/r",
      rpcs3Users: list,
      rpcs3: list.map((u) => slot("rpcs3", u, `S-${u}`)),
      port: [slot("port", "00000001", "P")],
    });
  const page = await open_game({
    saves_overview: [
      { ok: users(["00000002"]) },
      { ok: users(["00000003", "00000004"]) },
      { ok: users(["00000004", "00000001"]) },
      { ok: users(["00000004", "00000001"]) },
      { ok: users([]) },
    ],
  });
  const shown = async () => ({
    picker: !(await hidden(page, "#saves-user-wrap")),
    value: await page.inputValue("#saves-user"),
    options: await texts(page, "#saves-user option"),
    slot: await page.textContent("#saves-rpcs3 .slot p.muted"),
  });
  const refresh = () => click_and_reload(page, page.locator("#saves-refresh"));
  const when = await page.evaluate(() => new Date(1700049600 * 1000).toLocaleString("en"));
  assert.deepEqual(await shown(), { picker: false, value: "00000002", options: ["00000002"], slot: `${when} · 2 KB · 3 files · S-00000002` });
  // The selected user is gone: without "00000001" the first user.
  await refresh();
  assert.deepEqual(await shown(), { picker: true, value: "00000003", options: ["00000003", "00000004"], slot: `${when} · 2 KB · 3 files · S-00000003` });
  // Gone again: "00000001" wherever it stands.
  await refresh();
  assert.equal(await page.inputValue("#saves-user"), "00000001");
  assert.match(await page.textContent("#saves-rpcs3 .slot p.muted"), /S-00000001$/);
  // Picking another user shows that user's slots, and the pick stays while the user exists.
  await page.selectOption("#saves-user", "00000004");
  assert.match(await page.textContent("#saves-rpcs3 .slot p.muted"), /S-00000004$/);
  await refresh();
  assert.equal(await page.inputValue("#saves-user"), "00000004");
  // Without users the column says where it looked, and Copy to RPCS3 is gone.
  await refresh();
  assert.deepEqual(await texts(page, "#saves-rpcs3"), ["No RPCS3 user folder found in /r."]);
  assert.deepEqual(await texts(page, "#saves-port .slot button"), ["Back up", ".zip", "Delete", "Show"]);
});

test("a user without slots shows the empty text; the Open folder buttons reveal the three folders", async () => {
  const data = overview({ rpcs3Users: ["00000001"], port: [slot("port", "00000001", "A")] });
  const page = await open({ answers: { get_settings: english, saves_overview: { ok: data, delay: 300 }, reveal: { ok: null } } });
  await track_answers(page);
  // Before an overview exists the buttons do nothing.
  await page.$eval("#saves-open-port", (b) => b.click());
  await page.$eval("#saves-open-rpcs3", (b) => b.click());
  await page.$eval("#saves-open-backups", (b) => b.click());
  await page.click('.nav[data-view="game"]');
  await wait_for_answers(page, "saves_overview", 1);
  assert.deepEqual(await texts(page, "#saves-rpcs3"), ["No save yet."]);
  await page.click("#saves-open-port");
  await page.click("#saves-open-rpcs3");
  await page.click("#saves-open-backups");
  await page.click("#saves-port .slot button:text-is('Show')");
  assert.deepEqual(
    (await args_of(page, "reveal")).map((a) => a.path),
    ["/port/savedata", "/rpcs3/home/00000001/savedata", "/data/backups", "/port/00000001/A"],
  );
});

test("while the game runs: the banner, every changing button disabled, Show still works; the RPCS3 notice", async () => {
  const running = { ...one_slot, gameRunning: true, rpcs3Running: true };
  const page = await open_game({ saves_overview: { ok: running } });
  assert.ok(!(await hidden(page, "#saves-busy")));
  assert.ok(!(await hidden(page, "#saves-rpcs3-open")));
  assert.equal(await page.textContent("#saves-busy strong"), "The game is running");
  for (const id of ["#saves-backup-all", "#saves-export-zip", "#saves-import-zip"]) assert.ok(await disabled(page, id), id);
  const buttons = await page.locator("#saves-section .slot button, #saves-backups button").evaluateAll((list) =>
    list.map((b) => [b.textContent, b.disabled]),
  );
  assert.deepEqual(buttons, [
    ["Copy to RPCS3", true], ["Back up", true], [".zip", true], ["Delete", true], ["Show", false],
    ["Copy to this port", true], ["Back up", true], ["Show", false],
    ["Restore", true], ["Show", false], ["Delete", true],
  ]);
});

test("the comparison pill against the twin of the same name", async () => {
  const t = 1700049600;
  const data = overview({
    rpcs3Users: ["00000001"],
    port: [
      slot("port", "00000001", "SAME", { stateHash: "h1", modified: t - 500 }),
      slot("port", "00000001", "EQUAL", { modified: t }),
      slot("port", "00000001", "OLDER", { modified: t - 1, stateHash: "a" }),
      slot("port", "00000001", "ALONE"),
    ],
    rpcs3: [
      slot("rpcs3", "00000001", "SAME", { stateHash: "h1", modified: t }),
      slot("rpcs3", "00000001", "EQUAL", { modified: t }),
      slot("rpcs3", "00000001", "OLDER", { modified: t, stateHash: "b" }),
      slot("rpcs3", "00000002", "ALONE"),
    ],
  });
  const page = await open_game({ saves_overview: { ok: data } });
  const pills = (col) => page.locator(`${col} .slot .pill`).evaluateAll((list) => list.map((p) => [p.textContent, p.className]));
  assert.deepEqual(await pills("#saves-port"), [
    ["same as RPCS3", "pill"],
    ["newer than RPCS3", "pill accent"],
    ["older than RPCS3", "pill muted-pill"],
    ["only here", "pill warn"],
  ]);
  assert.deepEqual(await pills("#saves-rpcs3"), [
    ["same as this port", "pill"],
    ["newer than this port", "pill accent"],
    ["newer than this port", "pill accent"],
  ]);
});

test("slot cards and backup entries: titles, details, facts, reasons, labels, sources", async () => {
  const data = overview({
    rpcs3Users: ["00000001"],
    port: [
      slot("port", "00000001", "SLOT00", { subtitle: "Chapter 2", detail: "Line one\n\nLine two\n", size: 3 * 1048576 + 1, files: 7, icon: pixel }),
      slot("port", "00000001", "SLOT01", { modified: 0, title: "" }),
      slot("port", "00000001", "SLOT02", { icon: "https://example.com/x.png" }),
    ],
    backups: [
      backup("b1", { reason: "before-play", labels: { SLOT00: "Chapter 2" }, slots: ["SLOT00", "SLOT01"], trophies: true }),
      backup("b2", { reason: "before-zip-import", source: "rpcs3", user: "00000002", size: 2 * 1048576 }),
      backup("b3", { reason: "tidy-up", slots: [], trophies: false }),
      backup("b4", { reason: "before-delete", slots: [], trophies: true }),
    ],
  });
  const page = await open_game({ saves_overview: { ok: data } });
  const when = await page.evaluate(() => new Date(1700049600 * 1000).toLocaleString("en"));
  assert.deepEqual(await texts(page, "#saves-port .slot strong"), ["Chapter 2", "SLOT01", "Q2"]);
  assert.deepEqual(await texts(page, "#saves-port .slot p.small:not(.muted)"), ["Line one · Line two"]);
  assert.deepEqual(await texts(page, "#saves-port .slot p.muted"), [
    `${when} · 3.0 MB · 7 files · SLOT00`,
    "2 KB · 3 files · SLOT01",
    `${when} · 2 KB · 3 files · SLOT02`,
  ]);
  // Only the launcher's data URL becomes an image source.
  assert.deepEqual(await page.locator("#saves-port img").evaluateAll((l) => l.map((i) => i.getAttribute("src"))), [pixel, null]);

  assert.deepEqual(await texts(page, "#saves-backups .backup strong"), [
    `${when} · before Play`,
    `${when} · before a .zip import`,
    `${when} · tidy-up`,
    `${when} · before a delete`,
  ]);
  assert.deepEqual(await texts(page, "#saves-backups .backup p"), [
    "Chapter 2, SLOT01 — This port · 4 KB · with trophies",
    "SLOT00 — RPCS3 · User 00000002 · 2.0 MB",
    " — This port · 4 KB",
    " — This port · 4 KB · with trophies",
  ]);
  const buttons = await page.locator("#saves-backups .backup").evaluateAll((list) =>
    list.map((li) => [...li.querySelectorAll("button")].map((b) => b.textContent).join(",")),
  );
  assert.deepEqual(buttons, ["Restore,Show,Delete", "Restore,Show,Delete", "Show,Delete", "Restore,Show,Delete"]);
  await page.locator("#saves-backups .backup").nth(1).locator("button:text-is('Show')").click();
  assert.deepEqual(await args_of(page, "reveal"), [{ path: "/data/backups/b2" }]);
});

const report = (slots, backup_id) => ({ ok: { slots, backup: backup_id ? backup(backup_id) : null } });

const actions = [
  {
    name: "Back up everything",
    click: "#saves-backup-all",
    cmd: "saves_backup",
    answer: { ok: backup("B-all") },
    args: { side: "port", user: "00000001", slot: null },
    text: "Backed up: B-all.",
  },
  {
    name: "Back up everything with nothing to back up",
    click: "#saves-backup-all",
    cmd: "saves_backup",
    answer: { ok: null },
    args: { side: "port", user: "00000001", slot: null },
    text: "Nothing to back up.",
  },
  {
    name: "Back up an emulator slot",
    click: "#saves-rpcs3 .slot button:text-is('Back up')",
    cmd: "saves_backup",
    answer: { ok: backup("B-one") },
    args: { side: "rpcs3", user: "00000001", slot: "SLOT00" },
    text: "Backed up: B-one.",
  },
  {
    name: "Copy to RPCS3",
    click: "#saves-port .slot button:text-is('Copy to RPCS3')",
    question: "Copy “Chapter 1” from this port to RPCS3 (user 00000001)? RPCS3's current copy of this slot is backed up first, then replaced (RPCS3's PARAM.SFO is kept).",
    cmd: "saves_export_rpcs3",
    answer: report(["SLOT00"], "S1"),
    args: { slot: "SLOT00", user: "00000001" },
    text: "Copied: SLOT00. What was there before is in the backup S1.",
  },
  {
    name: "Copy to this port without a safety backup",
    click: "#saves-rpcs3 .slot button:text-is('Copy to this port')",
    question: "Copy “SLOT00” from RPCS3 (user 00000001) to this port? The port's current copy of this slot is backed up first, then replaced.",
    cmd: "saves_import_rpcs3",
    answer: report(["SLOT00", "SLOT01"], null),
    args: { user: "00000001", slot: "SLOT00" },
    text: "Copied: SLOT00, SLOT01.",
  },
  {
    name: "Delete a port slot",
    click: "#saves-port .slot button:text-is('Delete')",
    question: "Delete “Chapter 1” from This port? It is backed up first, so it can be restored from Backups.",
    cmd: "saves_delete_slot",
    answer: { ok: backup("D1") },
    args: { side: "port", user: "00000001", slot: "SLOT00" },
    text: "Deleted. Backup: D1.",
  },
  {
    name: "Restore a backup",
    click: "#saves-backups button:text-is('Restore')",
    question: "Restore the backup from {when} (Chapter 1)? The saves it replaces are backed up first.",
    cmd: "saves_restore",
    answer: report(["SLOT00"], "R1"),
    args: { id: "20231115-120000-manual", slot: null },
    text: "Restored: SLOT00. What was there before is in the backup R1.",
  },
  {
    name: "Delete a backup",
    click: "#saves-backups button:text-is('Delete')",
    question: "Delete the backup from {when} for good? This cannot be undone.",
    cmd: "saves_delete_backup",
    answer: { ok: null },
    args: { id: "20231115-120000-manual" },
    text: "Backup deleted.",
  },
];

test("each action asks where it should, sends its arguments and shows its result; No calls nothing", async () => {
  const data = {
    ...one_slot,
    backups: [backup("20231115-120000-manual", { labels: { SLOT00: "Chapter 1" } })],
  };
  for (const a of actions) {
    const dialog = a.question ? [{ ok: false }, { ok: true }] : { ok: true };
    const page = await open_game({ saves_overview: { ok: data }, [a.cmd]: a.answer, "plugin:dialog|message": dialog });
    const when = await page.evaluate(() => new Date(1700049600 * 1000).toLocaleString("en"));
    if (a.question) {
      // No: nothing is called and the overview is not reloaded.
      await page.click(a.click);
      await wait_for_answers(page, "plugin:dialog|message", 1);
      assert.equal(await count_of(page, a.cmd), 0, a.name);
      const [asked] = await args_of(page, "plugin:dialog|message");
      assert.deepEqual(
        asked,
        { message: a.question.replace("{when}", when), title: "Confirm", kind: "warning", okLabel: "Yes", cancelLabel: "No" },
        a.name,
      );
    }
    await click_and_reload(page, page.locator(a.click));
    assert.deepEqual(await args_of(page, a.cmd), [a.args], a.name);
    assert.equal(await page.textContent("#saves-msg"), a.text, a.name);
    assert.equal(await page.getAttribute("#saves-msg", "class"), "msg small ok", a.name);
    await page.context().close();
  }
});

test("Copy to RPCS3 while RPCS3 is open adds the notice to its question", async () => {
  const page = await open_game({ saves_overview: { ok: { ...one_slot, rpcs3Running: true } }, "plugin:dialog|message": { ok: false } });
  await page.click("#saves-port .slot button:text-is('Copy to RPCS3')");
  await wait_for_answers(page, "plugin:dialog|message", 1);
  const [asked] = await args_of(page, "plugin:dialog|message");
  assert.match(asked.message, /\(RPCS3's PARAM\.SFO is kept\)\.\n\nRPCS3 is open\. Close quORVANE 2 there before copying a save to it\.$/);
});

test("a refused command shows its text unchanged in the failure style, and the overview reloads", async () => {
  const refusal = "the game is running: <close> it first $& {id}";
  const page = await open_game({ saves_overview: { ok: one_slot }, saves_backup: { error: refusal } });
  await click_and_reload(page, page.locator("#saves-backup-all"));
  assert.equal(await page.textContent("#saves-msg"), refusal);
  assert.equal(await page.getAttribute("#saves-msg", "class"), "msg small bad");
  assert.equal(await answered(page, "saves_overview"), 2);
  // A failed overview keeps the one drawn before.
  const more = await open_game({ saves_overview: [{ ok: one_slot }, { error: "cannot read /port" }] });
  await click_and_reload(more, more.locator("#saves-refresh"));
  assert.equal(await more.textContent("#saves-msg"), "cannot read /port");
  assert.equal(await more.getAttribute("#saves-msg", "class"), "msg small bad");
  assert.deepEqual(await texts(more, "#saves-port .slot strong"), ["Chapter 1"]);
});

test("one operation at a time: an answered question while another runs does nothing", async () => {
  const page = await open_game({
    saves_overview: { ok: one_slot },
    saves_backup: { ok: backup("B1"), held: true },
    "plugin:dialog|message": { ok: true, held: true },
  });
  await page.click("#saves-port .slot button:text-is('Delete')");
  await page.click("#saves-backup-all");
  assert.ok(await disabled(page, "#saves-backup-all"));
  assert.ok(await disabled(page, "#saves-port .slot button:text-is('Delete')"));
  await release(page, "plugin:dialog|message");
  await wait_for_answers(page, "plugin:dialog|message", 1);
  assert.equal(await count_of(page, "saves_delete_slot"), 0);
  await release(page, "saves_backup");
  await wait_for_answers(page, "saves_overview", 2);
  assert.equal(await count_of(page, "saves_delete_slot"), 0);
  assert.equal(await count_of(page, "saves_backup"), 1);
  assert.equal(await page.textContent("#saves-msg"), "Backed up: B1.");
  assert.ok(!(await disabled(page, "#saves-backup-all")));
});

test("zip export and import: the save dialog's proposal and filter, a closed dialog, one slot or all", async () => {
  const page = await open_game({
    saves_overview: { ok: one_slot },
    "plugin:dialog|save": [{ ok: null }, { ok: "/Users/ana/q.zip" }, { ok: "/Users/ana/one.zip" }],
    "plugin:dialog|open": [{ ok: null }, { ok: ["/a.zip", "/b.zip"] }, { ok: "/d/in.ZIP" }],
    "plugin:dialog|message": { ok: true },
    saves_export_zip: [{ ok: "/Users/ana/q.zip" }, { ok: "/Users/ana/one.zip" }],
    saves_import_zip: report(["SLOT03"], "Z1"),
  });
  const today = await page.evaluate(() => new Date().toISOString().slice(0, 10));
  await page.click("#saves-export-zip");
  await wait_for_answers(page, "plugin:dialog|save", 1);
  assert.equal(await count_of(page, "saves_export_zip"), 0);
  await click_and_reload(page, page.locator("#saves-export-zip"));
  assert.equal(await page.textContent("#saves-msg"), "Saved /Users/ana/q.zip.");
  await click_and_reload(page, page.locator("#saves-port .slot button:text-is('.zip')"));
  assert.equal(await page.textContent("#saves-msg"), "Saved /Users/ana/one.zip.");
  const options = (await args_of(page, "plugin:dialog|save")).map((a) => a.options);
  assert.equal(options.length, 3);
  for (const o of options) {
    assert.deepEqual(o, { defaultPath: `quorvane2-saves-${today}.zip`, filters: [{ name: "ZIP", extensions: ["zip"] }] });
  }
  assert.deepEqual(await args_of(page, "saves_export_zip"), [
    { slots: null, dest: "/Users/ana/q.zip" },
    { slots: ["SLOT00"], dest: "/Users/ana/one.zip" },
  ]);

  // Import: a cancelled dialog and several paths do nothing; one path is asked about, then imported.
  await page.click("#saves-import-zip");
  await page.click("#saves-import-zip");
  await wait_for_answers(page, "plugin:dialog|open", 2);
  assert.equal(await count_of(page, "plugin:dialog|message"), 0);
  await click_and_reload(page, page.locator("#saves-import-zip"));
  assert.deepEqual((await args_of(page, "plugin:dialog|open"))[0].options.filters, [{ name: "ZIP", extensions: ["zip", "ZIP"] }]);
  assert.equal((await args_of(page, "plugin:dialog|message"))[0].message, "Import the saves in /d/in.ZIP into this port? The slots it replaces are backed up first.");
  assert.deepEqual(await args_of(page, "saves_import_zip"), [{ path: "/d/in.ZIP" }]);
  assert.equal(await page.textContent("#saves-msg"), "Copied: SLOT03. What was there before is in the backup Z1.");
});

test("the keep field holds 0 to 100 and saves it into the settings", async () => {
  const page = await open_game({ saves_overview: { ok: one_slot } });
  const saved = () => page.evaluate(() => window.__calls.filter((c) => c.cmd === "save_settings").map((c) => c.args.settings.saveBackupsKeep));
  for (const [typed, kept] of [["150", 100], ["-3", 0], ["7", 7], ["", 0], ["2.6", 3]]) {
    const before = (await saved()).length;
    await page.fill("#saves-keep", typed);
    await page.dispatchEvent("#saves-keep", "change");
    assert.equal(await page.inputValue("#saves-keep"), String(kept), typed);
    await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === "save_settings").length > n, before);
    assert.equal((await saved()).at(-1), kept, typed);
  }
  // A settings file without the key keeps 10.
  const { saveBackupsKeep: _, ...without } = default_settings;
  const other = await open_game({ saves_overview: { ok: one_slot } }, { ok: { ...without, uiLang: "en" } });
  assert.equal(await other.inputValue("#saves-keep"), "10");
});

test("hostile strings in titles, details, labels and reasons show literally", async () => {
  const data = overview({
    rpcs3Users: [hostile],
    port: [slot("port", "00000001", "A", { subtitle: hostile, detail: `${hostile}\n${hostile}` }), slot("port", "00000001", "B", { title: hostile })],
    rpcs3: [slot("rpcs3", hostile, "A", { subtitle: hostile })],
    backups: [backup("x", { reason: hostile, labels: { SLOT00: hostile }, source: "rpcs3", user: hostile })],
  });
  const page = await open_game({ saves_overview: { ok: data }, "plugin:dialog|message": { ok: false } });
  assert.deepEqual(await texts(page, "#saves-port .slot strong"), [hostile, hostile]);
  assert.equal(await page.textContent("#saves-port .slot p.small:not(.muted)"), `${hostile} · ${hostile}`);
  assert.deepEqual(await texts(page, "#saves-rpcs3 .slot strong"), [hostile]);
  assert.match(await page.textContent("#saves-backups .backup strong"), / · <b>x<\/b> \$& \$1 \{slot\} \{\{e\}\}$/);
  assert.equal(await page.textContent("#saves-backups .backup p"), `${hostile} — RPCS3 · User ${hostile} · 4 KB`);
  assert.equal(await page.locator("#saves-section b").count(), 0);
  await page.click("#saves-port .slot button:text-is('Copy to RPCS3')");
  await wait_for_answers(page, "plugin:dialog|message", 1);
  const [asked] = await args_of(page, "plugin:dialog|message");
  assert.ok(asked.message.startsWith(`Copy “${hostile}” from this port to RPCS3 (user ${hostile})?`), asked.message);
});

const trophy = (id, extra = {}) => ({ id, grade: "B", name: `T${id}`, detail: `D${id}`, hidden: false, unlockedAt: 0, icon: "", ...extra });
const noon = 1700049600;
const trophy_list = {
  commId: "NPWR00000_00",
  title: "Q2",
  trophies: [
    trophy(0, { grade: "P" }),
    trophy(1, { grade: "G", unlockedAt: noon, icon: pixel }),
    trophy(2, { grade: "S", hidden: true }),
    trophy(3, { grade: "X", hidden: true, unlockedAt: noon + 60, name: hostile, detail: hostile }),
    trophy(4, { icon: "javascript:alert(1)" }),
  ],
};

/** What the trophy list shows: name, detail, grade text and class, date, image source, unlocked. */
const trophy_rows = (page) =>
  page.locator("#trophy-list .trophy").evaluateAll((list) =>
    list.map((t) => ({
      name: t.querySelector("strong").textContent,
      detail: t.querySelector("p").textContent,
      grade: [t.querySelector(".grade").textContent, t.querySelector(".grade").className],
      date: t.querySelector(".meta").children[1]?.textContent ?? "",
      src: t.querySelector("img").getAttribute("src"),
      got: t.classList.contains("got"),
    })),
  );

test("trophies: summary, unlocked first then by id, hidden masked until unlocked, grades and dates", async () => {
  const page = await open({ answers: { get_settings: english, list_trophies: { ok: trophy_list } } });
  await page.waitForFunction(() => document.querySelectorAll("#trophy-list .trophy").length === 5);
  assert.equal(await page.textContent("#trophy-summary"), "2 of 5 unlocked (names and icons from your copy)");
  const rows = await trophy_rows(page);
  assert.deepEqual(
    rows.map((r) => [r.name, r.detail, r.grade, r.got, r.src]),
    [
      ["T1", "D1", ["Gold", "grade grade-G"], true, pixel],
      [hostile, hostile, ["X", "grade grade-X"], true, null],
      ["T0", "D0", ["Platinum", "grade grade-P"], false, null],
      ["Hidden trophy", "", ["Silver", "grade grade-S"], false, null],
      ["T4", "D4", ["Bronze", "grade grade-B"], false, null],
    ],
  );
  assert.match(rows[0].date, /^11\/15\/2023, \d{1,2}:\d\d:00 (AM|PM)$/);
  assert.deepEqual(rows.slice(2).map((r) => r.date), ["", "", ""]);

  // Portuguese dates and grade names after a language switch, without a new fetch.
  await page.selectOption("#ui-lang", "pt-BR");
  const pt = await trophy_rows(page);
  assert.match(pt[0].date, /^15\/11\/2023, \d\d:\d\d:00$/);
  assert.equal(pt[0].grade[0], "Ouro");
  assert.equal(pt[3].name, "Troféu oculto");
});

test("a failed trophy load shows its fixed text; a game-language change loads the list again", async () => {
  const page = await open({
    answers: { get_settings: english, list_trophies: [{ error: "no TROPHY.TRP <here>" }, { ok: trophy_list }] },
  });
  await page.waitForFunction(() => document.querySelector("#trophy-summary").textContent !== "");
  assert.equal(await page.textContent("#trophy-summary"), "No trophy list yet: install the game first.");
  assert.equal(await page.locator("#trophy-list .trophy").count(), 0);
  await page.click('.nav[data-view="game"]');
  await page.selectOption("#game-lang", "en");
  await page.waitForFunction(() => document.querySelectorAll("#trophy-list .trophy").length === 5);
  assert.equal(await count_of(page, "list_trophies"), 2);
  // An empty list is a list: the summary counts nothing.
  const empty = await open({ answers: { get_settings: english, list_trophies: { ok: { trophies: [] } } } });
  await empty.waitForFunction(() => document.querySelector("#trophy-summary").textContent !== "");
  assert.equal(await empty.textContent("#trophy-summary"), "0 of 0 unlocked (names and icons from your copy)");
});

test("Delete links draw in the failure red, Show in the accent", async () => {
  const page = await open_game({ saves_overview: { ok: one_slot } });
  const colours = (name) =>
    page.$$eval("#saves-port .slot-actions button, #saves-backups button", (buttons, n) =>
      buttons.filter((b) => b.textContent === n).map((b) => getComputedStyle(b).color), name);
  assert.deepEqual(await colours("Delete"), ["rgb(255, 93, 93)", "rgb(255, 93, 93)"]);
  assert.deepEqual(await colours("Show"), ["rgb(54, 214, 255)", "rgb(54, 214, 255)"]);
  await page.hover("#saves-backups button:text-is('Delete')");
  assert.deepEqual(await colours("Delete"), ["rgb(255, 93, 93)", "rgb(255, 93, 93)"]);
});
