// A stand-in for the launcher's bridge: records every call, answers from the
// test's fixtures and lets the test push events.

/** Settings as a fresh launcher answers them. */
export const default_settings = {
  uiLang: "pt-BR", installDir: "/Users/ana/Library/Application Support/quorvane2-recomp/install", gameLang: "pt",
  voiceLang: "", textLang: "", patches: [], gpuLight: true, gpuSsao: true, skipOcclusionVolumes: false,
  gammaOverride: false, gamma: 1.0, aniso: 0, aa: "", sharpen: 0, vibrance: 0, contrast: 1.0, vignette: 0, grain: 0,
  lutPath: "", lutStrength: 1.0, lutPreset: "", shadows: 0, midtones: 0, highlights: 0, clarity: 0, mods: [],
  upscale: "", resScale: "", aspect: "", mouse: true, mouseSens: 1.0, mouseInvertY: false, mouseInvertX: false,
  mouseDeadzone: 30, mouseCapture: true, windowMode: "windowed", windowSize: "", gameIcon: false, display: "",
  vsync: true, frameGen: false, audioVolume: 100, audioDevice: "", rumble: true, rumbleStrength: 100,
  heartbeat: true, adaptiveTriggers: true, padLight: "", padLightHit: true, gyro: 0, gyroAlways: false,
  buttonIcons: "auto", showFps: false, extraEnv: "", gamePaths: [], saveBackupsKeep: 10, autoUpdateCheck: true,
};

/** A status without a built install on a supported host. */
export const status_not_installed = {
  installDir: "/Users/ana/Library/Application Support/quorvane2-recomp/install",
  install: null, installError: "no built game in this folder", icon: null, background: null, lastSave: null,
  gameRunning: false, rebuildRunning: false, rebuildScript: "/Applications/q.app/Contents/Resources/rebuild.py",
  dataRoot: "/Users/ana/Library/Application Support/quorvane2-recomp",
  defaultInstallDir: "/Users/ana/Library/Application Support/quorvane2-recomp/install",
  hostSupported: true, os: "macos", appBundle: null, finderIcon: false,
};

export const install_record = {
  layout: "install", title: "quORVANE 2", appVer: "01.03", portDir: "/p", runSh: "/p/run.sh", executable: "/p/q",
  vfs: "/p/vfs", devFlash: "/p/dev_flash", icon: "", background: "", builtAt: "2025-03-01 10:20:30",
  portCommit: "abc1234", toolkitCommit: "def5678",
};

/** A status with a built install. */
export const status_installed = { ...status_not_installed, install: install_record, installError: null };

/** Answers every command the start-up makes; tests override single entries. */
export const default_answers = {
  get_settings: { ok: default_settings },
  get_status: { ok: status_not_installed },
  take_play_request: { ok: false },
  check_prereqs: { ok: { os: "macos", arch: "aarch64", supported: true, clt: true, homebrew: "/opt/homebrew/bin/brew", script: null, checks: [], brewMissing: [], rpcs3Missing: false, firmwareMissing: false } },
  detect_rpcs3: { ok: { gameDir: null, title: null, appVer: null } },
  list_outputs: { ok: { screens: [], audioOutputs: [] } },
  game_languages: { ok: { voice: [], text: [] } },
  report_info: { ok: null },
  list_trophies: { error: "no TROPHY.TRP in the installed game" },
  list_mods: { ok: { dir: "/mods", packs: [] } },
  check_updates: { ok: { appVersion: "0.2.23", disabled: false, checkError: null } },
  steam_status: { ok: { available: false, installed: false, running: false, users: 0, added: 0 } },
  save_settings: { ok: null },
  saves_overview: {
    ok: {
      port: [], rpcs3: [], rpcs3Users: [], backups: [], portDir: "", rpcs3Dir: "", backupsDir: "", gameRunning: false,
      rpcs3Running: false,
    },
  },
  get_input_map: { ok: { path: "/Users/ana/input.toml", exists: false, bindings: {} } },
  read_game_log: { ok: { path: "/g/game.log", exists: false, size: 0, modified: 0, text: "", truncated: false } },
  shader_cache_info: { ok: { path: "/sc", bytes: 1536, files: 3 } },
  launch_preview: { ok: "cd /p && ./run.sh" },
  "plugin:event|listen": { ok: null },
};

/** Installs the fake before any page script runs. */
export async function install_fake_bridge(page, answers = {}) {
  const table = { ...default_answers, ...answers };
  await page.addInitScript((table) => {
    const listeners = new Map();
    const held = new Map();
    const calls = [];
    window.__calls = calls;
    window.__emit = (name, payload) => {
      for (const fn of listeners.get(name) ?? []) fn(payload);
    };
    window.__listening = () => [...listeners.keys()];
    window.__release = (cmd) => {
      const give = held.get(cmd)?.shift();
      if (give) give();
      return Boolean(give);
    };
    window.__bridge = {
      invoke(cmd, args) {
        calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
        const entry = table[cmd];
        if (!entry) return Promise.reject(new Error(`unknown command: ${cmd}`));
        const answer = Array.isArray(entry) ? (entry.length > 1 ? entry.shift() : entry[0]) : entry;
        return new Promise((resolve, reject) => {
          const give = () => ("error" in answer ? reject(answer.error) : resolve(answer.ok));
          if (!answer.held) return setTimeout(give, answer.delay ?? 0);
          if (!held.has(cmd)) held.set(cmd, []);
          held.get(cmd).push(give);
        });
      },
      listen(name, fn) {
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push(fn);
        return () => undefined;
      },
    };
  }, table);
}

/**
 * Gives the oldest held answer of a command (an answer marked `held: true`
 * waits for this instead of a timer), once the page has asked for it.
 */
export async function release(page, cmd) {
  await page.waitForFunction((c) => window.__release(c), cmd);
}

/** The commands called so far, in order. */
export function calls(page) {
  return page.evaluate(() => window.__calls.map((c) => c.cmd));
}

/** Pushes a launcher event to the page. */
export function emit(page, name, payload) {
  return page.evaluate(([n, p]) => window.__emit(n, p), [name, payload]);
}
