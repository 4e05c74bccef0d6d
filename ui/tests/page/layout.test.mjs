import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { page_suite } from "../support/page.mjs";
import { default_settings, status_installed } from "../support/fake_bridge.mjs";

const open = page_suite();
const screenshots = process.env.SCREENSHOT_DIR ?? fileURLToPath(new URL("../../../build/screenshots", import.meta.url));

const views = ["view-home", "view-graphics", "view-performance", "view-game", "view-controls", "view-advanced"];
const tabs = ["install", "updates", "log", "diagnostics", "env"];
const sliders = ["sharpen", "vibrance", "contrast", "clarity", "shadows", "midtones", "highlights", "vignette", "grain", "lut-strength", "gamma", "audio-volume", "mouse-sens", "mouse-dz", "rumble-strength"];
const ids = [
  ...views, ...tabs.map((t) => `tab-${t}`), ...sliders.map((s) => `${s}-out`),
  "i-bolt", "i-home", "i-graphics", "i-perf", "i-game", "i-controls", "i-advanced", "i-play", "i-stop",
  "save-state", "save-state-text", "ui-lang", "app-version", "main",
  "hero", "hero-art", "cover", "game-id", "game-title", "game-meta", "installed-actions", "play", "play-label",
  "hero-capture", "run-state", "not-installed", "go-install", "home-unsupported", "home-msg", "home-update",
  "home-update-text", "home-update-rebuild", "home-update-install", "home-update-restart", "home-update-open",
  "q-display", "q-upscale", "q-vsync", "q-fps", "save-info", "go-saves", "open-saves", "status-list", "open-log",
  "make-shortcut", "steam-add", "steam-remove",
  "display", "window-size", "res-scale", "aspect", "screen", "game-icon", "finder-icon-row", "finder-icon",
  "finder-icon-msg", "preset", "upscale", "aa", ...sliders.slice(0, 9), "lut-file", "lut-pick", "lut-clear",
  "lut-preset", "lut-strength", "aniso", "gamma-on", "gamma",
  "gpu-light", "gpu-ssao", "skip-occ", "vsync", "frame-gen", "show-fps",
  "game-lang", "voice-lang", "text-lang", "lang-restart-row", "lang-restart", "patch-skip-intro", "patch-fov",
  "mods-section", "mods-refresh", "mods-open", "mods-list", "trophy-summary", "trophy-refresh", "trophy-list",
  "audio-volume", "audio-device", "install-dir", "pick-install-dir", "saves-section", "saves-refresh", "saves-busy",
  "saves-backup-all", "saves-export-zip", "saves-import-zip", "saves-msg", "saves-open-port", "saves-port",
  "saves-user-wrap", "saves-user", "saves-open-rpcs3", "saves-rpcs3-open", "saves-rpcs3", "saves-open-backups",
  "saves-keep", "saves-backups",
  "controls-test", "controls-reset", "controls-body", "controls-msg", "controls-path", "controls-open", "mouse-on",
  "mouse-sens", "mouse-invert", "mouse-invert-x", "mouse-dz", "mouse-capture", "rumble-on", "rumble-strength",
  "rumble-test", "rumble-test-msg", "heartbeat", "adaptive-triggers", "pad-light", "pad-light-hit", "gyro",
  "gyro-always", "button-icons",
  "install-unsupported", "card-prereqs", "prereq-summary", "prereqs", "prereq-brew-missing", "copy-brew",
  "prereq-fix", "prereq-recheck", "setup-cancel", "prereq-msg", "setup-log", "card-game", "pick-game-dir",
  "detect", "game-summary", "game-ico", "game-name", "game-where", "install-msg-top", "more-options", "game-paths",
  "pick-game-pkg", "out-dir", "pick-out", "force", "card-run", "start", "dry-run", "cancel", "bar", "progress-text",
  "install-msg", "checks", "steps", "copy-log", "log",
  "update-card", "update-info", "update-rebuild", "update-install", "update-restart", "update-open", "update-check",
  "update-auto-row", "update-auto", "shadercache-card", "sc-info", "sc-clear",
  "glog-refresh", "glog-follow", "glog-filter", "glog-errors", "glog-path", "glog-copy", "glog-open", "glog", "glog-state",
  "report-card", "report-hint", "report-play", "report-capture", "report-state", "report-msg", "report-refresh",
  "report-notes", "report-sessions", "report-none", "report-issue",
  "extra-env", "preview", "reset",
];

/** The markup as loaded: the launcher never answers, so the start-up changes nothing. */
const open_as_loaded = async () => {
  const page = await open({ answers: { get_settings: { ok: default_settings, delay: 60000 } }, wait: false });
  await page.waitForLoadState("load");
  return page;
};

test("every listed id exists exactly once, and no id is given twice", async () => {
  const page = await open_as_loaded();
  const counts = await page.evaluate((ids) => ids.map((id) => document.querySelectorAll(`[id="${id}"]`).length), ids);
  assert.deepEqual(ids.filter((_, i) => counts[i] !== 1), []);
  const all = await page.evaluate(() => [...document.querySelectorAll("[id]")].map((el) => el.id));
  assert.deepEqual(all.filter((id, i) => all.indexOf(id) !== i), []);
});

test("as loaded: home shown, install tab active, follow on, the hidden elements hidden", async () => {
  const page = await open_as_loaded();
  const state = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    views: [...document.querySelectorAll("section.view.active")].map((el) => el.id),
    nav: [...document.querySelectorAll(".nav.active")].map((el) => el.dataset.view),
    tabs: [...document.querySelectorAll(".tab.active")].map((el) => el.dataset.tab),
    panels: [...document.querySelectorAll(".tab-panel.active")].map((el) => el.id),
    follow: document.getElementById("glog-follow").checked,
    shown_views: [...document.querySelectorAll("section.view")].filter((el) => getComputedStyle(el).display !== "none").map((el) => el.id),
    policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
    inline_scripts: [...document.scripts].filter((s) => !s.src).length,
    inline_styles: document.querySelectorAll("style").length,
    head_links: [...document.querySelectorAll("head script[src], head link[rel=stylesheet]")].map((el) => el.getAttribute("crossorigin")),
    ui_lang_options: [...document.querySelectorAll("#ui-lang option")].map((o) => [o.value, o.textContent]),
  }));
  assert.equal(state.lang, "pt-BR");
  assert.equal(state.title, "quORVANE 2 recomp");
  assert.deepEqual(state.views, ["view-home"]);
  assert.deepEqual(state.shown_views, ["view-home"]);
  assert.deepEqual(state.nav, ["home"]);
  assert.deepEqual(state.tabs, ["install"]);
  assert.deepEqual(state.panels, ["tab-install"]);
  assert.equal(state.follow, true);
  assert.equal(state.policy.length, 140);
  assert.equal(state.inline_scripts, 0);
  assert.equal(state.inline_styles, 0);
  assert.deepEqual(state.head_links, ["", ""]);
  assert.deepEqual(state.ui_lang_options, [["pt-BR", "Português (Brasil)"], ["en", "English"]]);
  const hidden = [
    "cover", "installed-actions", "hero-capture", "run-state", "not-installed", "home-unsupported", "home-update",
    "home-update-rebuild", "home-update-install", "home-update-restart", "home-update-open", "make-shortcut",
    "steam-add", "steam-remove", "finder-icon-row", "lang-restart-row", "saves-busy", "saves-user-wrap",
    "saves-rpcs3-open", "install-unsupported", "prereq-brew-missing", "prereq-fix", "setup-cancel", "setup-log",
    "game-summary", "cancel", "update-rebuild", "update-install", "update-restart", "update-open",
    "report-capture", "report-none",
  ];
  const classes = await page.evaluate((ids) => ids.filter((id) => !document.getElementById(id).classList.contains("hidden")), hidden);
  assert.deepEqual(classes, []);
  assert.ok(await page.evaluate(() => document.getElementById("hero").classList.contains("no-art")));
});

test("hidden wins over active, and empty pills and lines take no room", async () => {
  const page = await open_as_loaded();
  const shown = await page.evaluate(() => {
    const el = document.getElementById("view-graphics");
    el.classList.add("active", "hidden");
    return getComputedStyle(el).display;
  });
  assert.equal(shown, "none");
  for (const id of ["game-id", "home-msg", "prereq-summary"]) {
    assert.equal(await page.locator(`#${id}`).evaluate((el) => getComputedStyle(el).display), "none", id);
  }
});

// Headings and labels, and the other elements that show one short text.
const texts = "h1, h2, h3, label, .opt-label, .nav, .tab, .brand-title, .brand-sub, .pill, .step-no, button, dt, dd";

const layouts = [
  { width: 880, height: 600, columns: { home: 2, saves: 1, prereqs: 1, trophies: 1 } },
  { width: 1100, height: 740, columns: { home: 2, saves: 2, prereqs: 2, trophies: 2 } },
  { width: 1280, height: 800, columns: { home: 3, saves: 2, prereqs: 2, trophies: 2 } },
];

for (const { width, height, columns } of layouts) {
  test(`the layout holds at ${width} by ${height}`, async () => {
    const page = await open({ viewport: { width, height }, answers: { get_status: { ok: status_installed } } });
    const measure = () =>
      page.evaluate(() => {
        const main = document.getElementById("main");
        const side = document.querySelector(".sidebar");
        const sidebar = side.getBoundingClientRect();
        return {
          sidebar_overflow: side.scrollWidth - side.clientWidth,
          page_overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
          main_overflow: main.scrollWidth - main.clientWidth,
          sidebar_width: sidebar.width,
          main_left: main.getBoundingClientRect().left,
          sidebar_right: sidebar.right,
          body_height: document.body.getBoundingClientRect().height,
          sidebar_scroll: side.scrollHeight - side.clientHeight,
          version_bottom: document.getElementById("app-version").getBoundingClientRect().bottom,
          // A settings row's control starts right of its text block.
          crowded_rows: [...document.querySelectorAll(".view.active .opt")]
            .filter((row) => row.offsetParent !== null && row.children.length > 1)
            .filter((row) => row.children[1].getBoundingClientRect().left < row.children[0].getBoundingClientRect().right - 0.5)
            .map((row) => row.querySelector("[id]")?.id ?? row.textContent.trim().slice(0, 30)),
          tab_lines: new Set([...document.querySelectorAll(".tab")].map((t) => Math.round(t.getBoundingClientRect().height))).size,
        };
      });
    const clipped = () => page.evaluate(clipped_texts, texts);
    for (const view of ["home", "graphics", "performance", "game", "controls", "advanced"]) {
      await page.click(`.nav[data-view="${view}"]`);
      const tab_list = view === "advanced" ? ["install", "updates", "log", "diagnostics", "env"] : [null];
      for (const tab of tab_list) {
        if (tab) await page.click(`.tab[data-tab="${tab}"]`);
        const m = await measure();
        const where = `${view}${tab ? `:${tab}` : ""}`;
        assert.ok(m.page_overflow <= 0, `${where}: the page scrolls sideways by ${m.page_overflow}px`);
        assert.ok(m.main_overflow <= 0, `${where}: the main area scrolls sideways by ${m.main_overflow}px`);
        assert.equal(m.sidebar_width, 224, where);
        assert.ok(m.sidebar_overflow <= 0, `${where}: the sidebar scrolls sideways by ${m.sidebar_overflow}px`);
        assert.ok(m.main_left >= m.sidebar_right - 0.5, `${where}: the main area overlaps the sidebar`);
        assert.equal(Math.round(m.body_height), height, where);
        assert.ok(m.sidebar_scroll <= 0, `${where}: the sidebar needs scrolling by ${m.sidebar_scroll}px`);
        assert.ok(m.version_bottom <= height, `${where}: the version line is below the window`);
        assert.deepEqual(m.crowded_rows, [], `${where}: controls overlap their labels`);
        if (view === "advanced") assert.equal(m.tab_lines, 1, `${where}: a tab label wraps`);
        assert.deepEqual(await clipped(), [], `${where}: texts cut off by their box`);
      }
    }
    await page.click('.nav[data-view="home"]');
    const grid = await page.evaluate(() => {
      const cards = [...document.querySelectorAll(".home-grid > .card")].map((c) => c.getBoundingClientRect());
      const overlap = cards.some((a, i) =>
        cards.some((b, j) => i < j && a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5),
      );
      return { overlap };
    });
    assert.equal(grid.overlap, false);
    // Each grid is measured shown: only then are its tracks resolved to lengths.
    const counts = {};
    for (const [name, view, selector] of [
      ["home", "home", ".home-grid"],
      ["saves", "game", ".saves-columns"],
      ["prereqs", "advanced:install", "#prereqs"],
      ["trophies", "game", "#trophy-list"],
    ]) {
      const [v, tab] = view.split(":");
      await page.click(`.nav[data-view="${v}"]`);
      if (tab) await page.click(`.tab[data-tab="${tab}"]`);
      const tracks = await page.locator(selector).evaluate((el) => getComputedStyle(el).gridTemplateColumns);
      assert.match(tracks, /^[\d.]+px( [\d.]+px)*$/, `${name}: ${tracks}`);
      counts[name] = tracks.split(" ").length;
    }
    assert.deepEqual(counts, columns);
    // The main area scrolls the long views; the sidebar stays.
    const scroll = await page.evaluate(() => {
      const main = document.getElementById("main");
      main.scrollTop = 400;
      return { main: main.scrollTop, sidebar: document.querySelector(".sidebar").getBoundingClientRect().top };
    });
    assert.ok(scroll.main > 0, "the main area does not scroll");
    assert.equal(scroll.sidebar, 0);
  });
}

/** The shown texts whose content is taller or wider than their box (not one cut with "…" that has its whole text as tooltip). */
function clipped_texts(selector) {
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
  const cut_on_purpose = (el) => getComputedStyle(el).textOverflow === "ellipsis" && el.title !== "";
  return [...document.querySelectorAll(selector)]
    .filter(shown)
    .filter((el) => !cut_on_purpose(el))
    .filter((el) => el.scrollHeight > el.clientHeight || el.scrollWidth > el.clientWidth)
    .map((el) => `${el.id || el.className || el.tagName} "${el.textContent.trim().slice(0, 24)}": ${el.scrollWidth}x${el.scrollHeight} in ${el.clientWidth}x${el.clientHeight}`);
}

test("no heading or label is cut off, in either language, with or without art and a long title", async () => {
  const long_title = "quORVANE 2: Edição Definitiva com Jogabilidade Aprimorada";
  for (const uiLang of ["pt-BR", "en"]) {
    for (const install of [status_installed.install, { ...status_installed.install, title: long_title }]) {
      const page = await open({
        viewport: { width: 880, height: 600 },
        answers: { get_status: { ok: { ...status_installed, install } }, get_settings: { ok: { ...default_settings, uiLang } } },
      });
      await page.evaluate(() => document.fonts.ready);
      for (const view of ["home", "graphics", "performance", "game", "controls", "advanced"]) {
        await page.click(`.nav[data-view="${view}"]`);
        const tab_list = view === "advanced" ? ["install", "updates", "log", "diagnostics", "env"] : [null];
        for (const tab of tab_list) {
          if (tab) await page.click(`.tab[data-tab="${tab}"]`);
          assert.deepEqual(await page.evaluate(clipped_texts, texts), [], `${uiLang} ${view}${tab ? `:${tab}` : ""}`);
        }
      }
    }
  }
});

test("the home title without art holds its whole glyphs inside its box", async () => {
  const page = await open({ answers: { get_status: { ok: status_installed } } });
  await page.evaluate(() => document.fonts.ready);
  const title = await page.evaluate(() => {
    const el = document.getElementById("game-title");
    const context = document.createElement("canvas").getContext("2d");
    context.font = getComputedStyle(el).font;
    const ink = context.measureText(el.textContent);
    return {
      no_art: document.getElementById("hero").classList.contains("no-art"),
      gradient: getComputedStyle(el).backgroundImage.startsWith("linear-gradient"),
      ink: Math.ceil(ink.actualBoundingBoxAscent + ink.actualBoundingBoxDescent),
      box: el.clientHeight,
      content: el.scrollHeight,
    };
  });
  assert.ok(title.no_art && title.gradient, "the title is drawn with the gradient");
  assert.ok(title.content <= title.box, `the title's content needs ${title.content}px in a ${title.box}px box`);
  assert.ok(title.ink <= title.box, `the glyphs need ${title.ink}px in a ${title.box}px box`);
});

test("every section heading has the accent capitals, also beside a button in a section head", async () => {
  const page = await open({ answers: { get_status: { ok: status_installed } } });
  const styles = await page.evaluate(() =>
    [...document.querySelectorAll(".settings > h2, .settings > .section-head > h2")].map((h) => {
      const s = getComputedStyle(h);
      return { key: h.dataset.i18n, look: [s.color, s.fontSize, s.textTransform, s.letterSpacing, s.fontFamily, s.fontWeight].join(" | ") };
    }),
  );
  const keys = styles.map((s) => s.key);
  for (const key of ["sec.display", "sec.mods", "sec.trophies", "saves.title", "controls.bindings"]) assert.ok(keys.includes(key), key);
  const looks = new Set(styles.map((s) => s.look));
  assert.equal(looks.size, 1, JSON.stringify(styles, null, 1));
  assert.match([...looks][0], /^rgb\(54, 214, 255\) \| 15px \| uppercase \| /);
});

test("the heading font really loads", async () => {
  const page = await open();
  const font = await page.evaluate(async () => {
    await document.fonts.ready;
    const faces = await document.fonts.load('600 30px "Oswald"');
    return {
      loaded: faces.map((f) => f.status),
      check: document.fonts.check('600 30px "Oswald"'),
      heading: getComputedStyle(document.querySelector("h1")).fontFamily,
    };
  });
  assert.deepEqual(font.loaded, ["loaded"]);
  assert.equal(font.check, true);
  assert.match(font.heading, /^"?Oswald"?,/);
});

test("screenshots of the home view in both languages at 1100 by 740", async () => {
  mkdirSync(screenshots, { recursive: true });
  for (const uiLang of ["pt-BR", "en"]) {
    const page = await open({ answers: { get_status: { ok: status_installed }, get_settings: { ok: { ...default_settings, uiLang } } } });
    // Fonts loaded, every transition and animation that ends has ended, and the frame after is painted.
    await page.evaluate(async () => {
      await document.fonts.ready;
      const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
      await Promise.all(ending.map((a) => a.finished.catch(() => undefined)));
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    });
    await page.screenshot({ path: join(screenshots, `home-${uiLang}.png`) });
  }
});

test("text areas are drawn in the monospaced face, like code and paths", async () => {
  const page = await open_as_loaded();
  const faces = await page.evaluate(() =>
    ["game-paths", "extra-env", "report-notes", "controls-path"].map((id) => getComputedStyle(document.getElementById(id)).fontFamily),
  );
  assert.ok(faces[3].startsWith("ui-monospace"), faces[3]);
  assert.deepEqual(faces, Array(4).fill(faces[3]));
});
