// Every view and card, filled with the longest data the launcher can hand the
// page, in both languages at the smallest and the usual window size: no text
// runs past its box and no box past the window. Writes a screenshot of every
// screenful to build/screenshots/fit/ for a look by eye.
import { before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { page_suite } from "../support/page.mjs";
import { default_settings, emit, install_record, status_installed } from "../support/fake_bridge.mjs";

const open = page_suite();
const screenshots = join(
  process.env.SCREENSHOT_DIR ?? fileURLToPath(new URL("../../../build/screenshots", import.meta.url)),
  "fit",
);
before(() => {
  rmSync(screenshots, { recursive: true, force: true });
  mkdirSync(screenshots, { recursive: true });
});

// One dark slate pixel: art and icons that cover their boxes.
const pixel = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGOQ0bIBAADoAIMu8yf3AAAAAElFTkSuQmCC";
const commit = "9f3c1e7a2b4d6f8091a3c5e7f9b1d3f5a7c9e1b3";
const other_commit = "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567";

/** `prefix` followed by one unbroken name, `length` characters in all. */
const long_path = (prefix, length = 200) =>
  prefix + "QuorvaneTwoRecompInstallFolderOnAnExternalDisk".repeat(8).slice(0, length - prefix.length);
const install_dir = long_path("/Users/ana/Games/");
const data_dir = long_path("/Users/ana/Library/Application Support/quorvane2-recomp/");
const game_dir = long_path("/Users/ana/Library/Application Support/rpcs3/dev_hdd0/game/");
const unbroken = (length) => "QZRV41729SaveDataWithoutAnySpaceInItsName".repeat(10).slice(0, length);
/** A launcher failure as the system words it: a 200-character path, a colon and the reason. */
const launcher_error = `${data_dir}: Operation not permitted (the folder belongs to another user and macOS refused to open it for writing; check its permissions in the Finder's Get Info window and try again)`.slice(0, 300);
const long_title = "quORVANE 2: Edição Definitiva com Jogabilidade Aprimorada e Todos os Conteúdos Extras";

const lines = (n, make) => Array.from({ length: n }, (_, i) => make(i)).join("\n");

const settings = {
  ...default_settings,
  installDir: install_dir,
  gamePaths: [game_dir, long_path("/Volumes/Backup/PS3/", 120) + ".pkg"],
  lutPath: `/Users/ana/Pictures/${unbroken(120)}.png`,
  extraEnv: `PS3_SHADER_CACHE=${data_dir}\nPS3_LOG_FILTER=${unbroken(160)}`,
  display: "LG UltraFine Display with a very long vendor model name (Thunderbolt 3, 5120 × 2880)",
  audioDevice: "Ana's AirPods Pro (second generation, with the long device name of a headset)",
};

const status = {
  ...status_installed,
  installDir: install_dir,
  dataRoot: data_dir,
  icon: pixel,
  background: pixel,
  appBundle: "/Applications/quORVANE 2 recomp.app",
  install: { ...install_record, title: long_title, portCommit: commit, toolkitCommit: other_commit },
  lastSave: {
    title: long_title,
    subtitle: `Capítulo 12: A Queda da Torre de Comunicações ${unbroken(60)}`,
    detail: `Distrito Industrial Abandonado de Nova Serra\n${unbroken(90)}\nDificuldade: Difícil`,
    modified: 1700049600,
    folder: long_path(`${data_dir.slice(0, 120)}/savedata/`),
  },
};

const slot = (side, user, name, extra = {}) => ({
  side, user, name, path: `${data_dir}/${name}`, title: long_title,
  subtitle: `Capítulo 12: A Queda da Torre de Comunicações no Distrito ${unbroken(50)}`,
  detail: `${unbroken(80)}\nNível 37 · 12:34:56 de jogo`, modified: 1700049600, size: 2048000, files: 12, icon: pixel,
  stateHash: null, sfo: true, ...extra,
});

const saves_overview = {
  port: [slot("port", "00000001", unbroken(32)), slot("port", "00000001", "SLOT01")],
  rpcs3: [slot("rpcs3", "00000001", unbroken(32)), slot("rpcs3", "00000002", "SLOT07")],
  rpcs3Users: ["00000001", "00000002", "00000003"],
  backups: [
    {
      id: "20231115-120000-manual", created: 1700049600, reason: "before-restore", source: "rpcs3", user: "00000001",
      slots: [unbroken(32), "SLOT01", "SLOT02"], labels: { SLOT01: long_title }, size: 40960000, trophies: true,
    },
  ],
  portDir: long_path(`${data_dir.slice(0, 100)}/`), rpcs3Dir: game_dir, backupsDir: data_dir,
  gameRunning: false, rpcs3Running: true,
};

const trophy = (id, extra = {}) => ({
  id, name: `Mestre da Demolição Industrial ${unbroken(40)}`, detail: `Destrua todos os geradores ${unbroken(120)} sem ser visto.`,
  grade: ["P", "G", "S", "B"][id % 4], hidden: false, unlockedAt: id % 2 ? 1700049600 : 0, icon: pixel, ...extra,
});

const session = (id, extra = {}) => ({
  dir: `${data_dir}/reports/${id}`, id, live: false, debug: true, captures: 12, pending: false, surfaces: 30, shaders: 8,
  bytes: 204800000, logBytes: 10240000, duration: 3725, exit: "signal=11", stopped: false, crashReport: true,
  zip: `${data_dir}/reports/${id}.zip`, zipBytes: 1024000,
  triage: {
    errors: 12, warnings: 340, expected: 5, stale: true, md: `${data_dir}/reports/${id}/triage.md`,
    categories: [["shader", 120], ["texture", 80], [unbroken(40), 3]],
    top: [
      { category: "shader", severity: "error", title: `fragment program ${unbroken(120)} failed to compile`, count: 120, first: 12, last: 3700 },
      { category: unbroken(30), severity: "warn", title: long_title, count: 3, first: 1, last: 2 },
    ],
  },
  ...extra,
});

const prereq_report = {
  os: "macos", arch: "aarch64", supported: true, clt: true, homebrew: "/opt/homebrew/bin/brew", script: null, ok: true,
  error: null, brewMissing: [], rpcs3Missing: false, firmwareMissing: false,
  checks: [
    { level: "ok", name: "git", message: "git found" },
    { level: "warn", name: "firmware", message: `${game_dir}: firmware 4.89 (tested: 4.91; newer is fine)` },
    { level: "ok", name: "toolkit", message: `${data_dir} (patched)` },
    { level: "info", name: unbroken(40), message: launcher_error },
  ],
};

const update_info = {
  appVersion: "0.2.23", sourcesCommit: commit, installedCommit: other_commit, rebuildSuggested: true, disabled: false,
  checkedOnline: true, latestVersion: "0.3.0-beta.12+build.20250301", latestUrl: "https://example.invalid/r",
  latestNotes: `Fixes:\n- ${unbroken(200)}\n- https://github.com/quorvane2-recomp/quorvane2-recomp/compare/${commit}...${other_commit}`,
  latestDate: "2025-03-01", newerRelease: true, checkError: null, installBlocker: null, installedPending: null,
};

const long_keys = ["Return", "KeypadEnter", "Space", "ForwardDelete", "RightBracket", "KeypadMultiply"];
const answers = {
  get_settings: { ok: settings },
  get_status: { ok: status },
  save_settings: { error: launcher_error },
  check_prereqs: { ok: prereq_report },
  detect_rpcs3: { error: launcher_error },
  list_outputs: { ok: { screens: [settings.display, "Built-in Retina Display"], audioOutputs: [settings.audioDevice] } },
  check_updates: { ok: update_info },
  steam_status: { ok: { available: true, installed: true, running: false, users: 2, added: 1 } },
  play: { error: launcher_error },
  finder_icon: { error: launcher_error },
  saves_overview: { ok: saves_overview },
  saves_backup: { error: launcher_error },
  list_trophies: { ok: { trophies: [0, 1, 2, 3].map((i) => trophy(i)) } },
  list_mods: {
    ok: {
      dir: `${data_dir}/mods`,
      packs: [
        { name: unbroken(90), textures: 1204, description: `HD textures ${unbroken(100)}` },
        { name: "Interface", textures: 12, description: "" },
      ],
    },
  },
  get_input_map: {
    ok: {
      path: `${data_dir}/input.toml`,
      exists: true,
      bindings: {
        keyboard: { start: long_keys, l1: ["U", "Joystick1ButtonWithAVeryLongNameFromAnotherTool"] },
        mouseButtons: { r1: ["Left", "Right", "Middle", "WheelUp", "WheelDown"] },
        controller: { cross: ["a", "b", "x", "y", "misc1", "paddle1", "paddle2"] },
      },
    },
  },
  save_input_map: { error: launcher_error },
  read_game_log: {
    ok: {
      path: `${data_dir}/game.log`, exists: true, size: 10240000, modified: 1700049600, truncated: true,
      text: lines(60, (i) => (i % 7 === 3 ? `[warn] missing texture ${unbroken(220)}` : `[info] frame ${i} ${unbroken(i % 5 === 0 ? 300 : 40)}`)),
    },
  },
  shader_cache_info: { ok: { path: `${data_dir}/shader_cache`, bytes: 1536000000, files: 123456 } },
  launch_preview: { ok: `cd '${install_dir}' && PS3_SHADER_CACHE='${data_dir}' PS3_LOG_FILTER=${unbroken(160)} ./run.sh` },
  report_list: { ok: [session("20250301-100000"), session("20250301-090000", { triage: null, zip: null, crashReport: false })] },
  report_triage: { error: launcher_error },
  start_rebuild: { ok: null },
  reveal: { ok: null },
};

/** The output of a rebuild under way: every step planned, long check and log lines. */
const rebuild_lines = [
  ...["toolkit", "venv", "game", "pup", "port", "firmware", "ppu", "spu", "jobs", "compile", "finish"].map(
    (id) => `PLAN - ${id} run ${id} step`,
  ),
  `PLAN - ${unbroken(40)} run A step the page has no name for: ${unbroken(80)}`,
  `CHECK ok python ${data_dir}/venv/bin/python3 (3.12.2)`,
  `CHECK warn firmware ${launcher_error}`,
  `CHECK fail ${unbroken(40)} ${unbroken(200)}`,
  "STEP-SKIP toolkit - up to date",
  "STEP-DONE venv",
  "PROGRESS game - importing",
  `PROGRESS game - ${unbroken(120)}/USRDIR/data/level_07.psarc`,
  "SUBPROGRESS game 7/12",
  ...Array.from({ length: 40 }, (_, i) => `LOG ${i % 3 ? "[ppu]" : unbroken(260)} translating ${game_dir}/USRDIR/EBOOT.BIN block ${i}`),
];

/**
 * Every view and tab: the selectors that tell it is drawn, then the steps that
 * bring out fuller states, each checked in turn (a launcher failure shown in
 * the view's message line, a capture under way, a rebuild running).
 */
const screens = [
  { name: "home", nav: "home", ready: ["#status-list dd", "#home-update:not(.hidden)"], states: [["refused", (page) => page.click("#play"), "#home-msg:not(:empty)"]] },
  {
    name: "graphics",
    nav: "graphics",
    ready: ["#finder-icon-row:not(.hidden)"],
    states: [["refused", (page) => page.click("#finder-icon"), "#finder-icon:not([disabled])"]],
  },
  { name: "performance", nav: "performance" },
  {
    name: "game",
    nav: "game",
    ready: ["#saves-port .slot", "#trophy-list .trophy", "#mods-list strong", "#saves-backups li"],
    states: [["refused", (page) => page.click("#saves-backup-all"), "#saves-msg:not(:empty)"]],
  },
  {
    name: "controls",
    nav: "controls",
    ready: ["#controls-body tr"],
    states: [
      ["refused", (page) => page.click("#controls-open"), "#controls-msg:not(:empty)"],
      ["capturing a key", (page) => page.click('#controls-body tr[data-control="start"] td:nth-of-type(1) .bind'), ".bind.capturing"],
      ["capturing a button", (page) => page.click('#controls-body tr[data-control="cross"] td:nth-of-type(3) .bind'), ".pad-pick"],
    ],
  },
  {
    name: "install",
    nav: "advanced",
    tab: "install",
    ready: ["#prereqs li"],
    states: [
      ["more options", (page) => page.click("#more-options summary"), "#out-dir"],
      ["refused", (page) => page.click("#detect"), "#install-msg-top:not(:empty)"],
      [
        "running",
        async (page) => {
          await page.click("#start");
          await page.waitForSelector("#cancel:not(.hidden)");
          for (const line of rebuild_lines) await emit(page, "rebuild-line", line);
        },
        "#steps li, #checks li",
      ],
    ],
  },
  { name: "updates", nav: "advanced", tab: "updates", ready: ["#update-info p", "#sc-info:not(:empty)"] },
  { name: "log", nav: "advanced", tab: "log", ready: ["#glog-state:not(:empty)"] },
  {
    name: "diagnostics",
    nav: "advanced",
    tab: "diagnostics",
    ready: ["#report-sessions li.session"],
    states: [["refused", (page) => page.locator("#report-sessions button.analyse").first().click(), "#report-msg:not(:empty)"]],
  },
  { name: "env", nav: "advanced", tab: "env", ready: ["#preview:not(:empty)"] },
];

/**
 * What does not fit in the sidebar and the shown view: an element whose content
 * is wider than its box (form fields scroll their own text, and a text cut with
 * an ellipsis is fine when its tooltip holds it whole), or a box that reaches
 * past the window.
 */
function misfits() {
  const width = document.documentElement.clientWidth;
  const fields = new Set(["INPUT", "TEXTAREA", "SELECT", "OPTION"]);
  const name = (el) => {
    const parts = [];
    for (let at = el; at && at !== document.body && parts.length < 4; at = at.parentElement) {
      parts.unshift(at.id ? `${at.localName}#${at.id}` : [at.localName, ...at.classList].join("."));
    }
    return parts.join(" > ");
  };
  const found = new Map();
  for (const root of [document.querySelector(".sidebar"), document.querySelector(".view.active")]) {
    for (const el of [root, ...root.querySelectorAll("*")]) {
      if (el instanceof SVGElement || el.getClientRects().length === 0) continue;
      const style = getComputedStyle(el);
      const ellipsis = style.textOverflow === "ellipsis" && style.overflowX === "hidden" && el.title !== "";
      const box = el.getBoundingClientRect();
      let why = "";
      if (!fields.has(el.tagName) && !ellipsis && el.scrollWidth > el.clientWidth) {
        why = `content ${el.scrollWidth}px wide in a ${el.clientWidth}px box`;
      } else if (box.width > 0 && (box.left < -0.5 || box.right > width + 0.5)) {
        why = `spans ${Math.round(box.left)}..${Math.round(box.right)}px in a ${width}px window`;
      }
      if (why) found.set(el, `${name(el)} "${el.textContent.trim().replace(/\s+/g, " ").slice(0, 40)}": ${why}`);
    }
  }
  // Only the innermost: a box that holds a misfit is named through it.
  const all = [...found.keys()];
  return all.filter((el) => !all.some((other) => other !== el && el.contains(other))).map((el) => found.get(el));
}

/** Rows of settings and of the bindings table: each one says what it is and keeps one line and one alignment. */
function rows() {
  const view = document.querySelector(".view.active");
  const shown = (el) => el.getClientRects().length > 0;
  const problems = [];
  for (const row of view.querySelectorAll(".opt")) {
    if (shown(row) && !row.querySelector(".opt-text")?.textContent.trim()) {
      problems.push(`a settings row without a label: ${row.querySelector("[id]")?.id}`);
    }
  }
  const outputs = new Set([...view.querySelectorAll(".slider output")].filter(shown).map((o) => o.getBoundingClientRect().width));
  if (outputs.size > 1) problems.push(`slider values of ${outputs.size} widths: ${[...outputs].join(", ")}`);
  const table = [...view.querySelectorAll("#controls-body tr")];
  const heights = new Set(table.map((tr) => Math.round(tr.getBoundingClientRect().height)));
  if (heights.size > 1) problems.push(`bindings rows of ${heights.size} heights: ${[...heights].join(", ")}`);
  for (const tr of table) {
    const row = tr.getBoundingClientRect();
    for (const bind of tr.querySelectorAll(".bind")) {
      // Bound names may end in "…" (the tooltip holds them) but stay on one line; the prompt of a capture is whole.
      if (bind.scrollHeight > bind.clientHeight) problems.push(`${tr.dataset.control}: "${bind.textContent}" takes more than one line`);
      if (bind.classList.contains("capturing") && bind.scrollWidth > bind.clientWidth) {
        problems.push(`${tr.dataset.control}: the prompt "${bind.textContent}" is cut`);
      }
      const box = bind.getBoundingClientRect();
      const off = box.top + box.height / 2 - (row.top + row.height / 2);
      if (Math.abs(off) > 1) problems.push(`${tr.dataset.control}: "${bind.textContent}" sits ${off.toFixed(1)}px off the row's middle`);
    }
  }
  return problems;
}

/** Waits for the fonts and the view's fade, then saves one screenshot per screenful of the main area. */
async function screenshot_pages(page, file) {
  await page.evaluate(async () => {
    await document.fonts.ready;
    const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(ending.map((a) => a.finished.catch(() => undefined)));
  });
  const pages = await page.evaluate(() => {
    const main = document.getElementById("main");
    return Math.min(8, Math.ceil(main.scrollHeight / main.clientHeight));
  });
  for (let i = 0; i < pages; i++) {
    await page.evaluate((n) => {
      const main = document.getElementById("main");
      main.scrollTop = n * main.clientHeight;
      return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    }, i);
    await page.screenshot({ path: join(screenshots, `${file}-${i + 1}.png`) });
  }
  await page.evaluate(() => (document.getElementById("main").scrollTop = 0));
}

for (const [width, height] of [[880, 600], [1100, 740]]) {
  for (const uiLang of ["pt-BR", "en"]) {
    test(`every view fits its data at ${width} by ${height} in ${uiLang}`, async () => {
      const page = await open({ viewport: { width, height }, answers: { ...answers, get_settings: { ok: { ...settings, uiLang } } } });
      // A settings change whose save fails puts the launcher's text in the sidebar for every view.
      await page.click("#q-fps");
      await page.waitForSelector("#save-state.failed");
      const problems = [];
      for (const screen of screens) {
        await page.click(`.nav[data-view="${screen.nav}"]`);
        if (screen.tab) await page.click(`.tab[data-tab="${screen.tab}"]`);
        for (const sel of screen.ready ?? []) await page.waitForSelector(sel);
        const states = [["shown"], ...(screen.states ?? [])];
        for (const [state, act, after] of states) {
          if (act) {
            await act(page);
            for (const sel of after.split(", ")) await page.waitForSelector(sel);
          }
          const where = `${screen.name} (${state}) in ${uiLang} at ${width}x${height}`;
          for (const problem of [...(await page.evaluate(misfits)), ...(await page.evaluate(rows))]) problems.push(`${where}: ${problem}`);
        }
        // The last state shows the most: a message line filled, a capture or a rebuild under way.
        await screenshot_pages(page, `${screen.name}-${uiLang}-${width}x${height}`);
      }
      assert.deepEqual(problems, []);
    });
  }
}
