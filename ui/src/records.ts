// Every record that crosses the bridge: the launcher's answers, the argument
// records the page sends, the event payloads and the shell's dialog options.
// Each mirrors its native type member for member, with the JSON keys in the
// order the launcher writes them; a member the launcher may leave empty is
// `| null`. The native type is named where its name differs.

/** The settings record: "launcher.json", the answer of `get_settings` and the `settings` argument. */
export interface Settings {
  uiLang: string;
  installDir: string;
  gameLang: string;
  voiceLang: string;
  textLang: string;
  patches: string[];
  gpuLight: boolean;
  gpuSsao: boolean;
  skipOcclusionVolumes: boolean;
  gammaOverride: boolean;
  gamma: number;
  aniso: number;
  aa: string;
  sharpen: number;
  vibrance: number;
  contrast: number;
  vignette: number;
  grain: number;
  lutPath: string;
  lutStrength: number;
  lutPreset: string;
  shadows: number;
  midtones: number;
  highlights: number;
  clarity: number;
  mods: string[];
  upscale: string;
  resScale: string;
  aspect: string;
  mouse: boolean;
  mouseSens: number;
  mouseInvertY: boolean;
  mouseInvertX: boolean;
  mouseDeadzone: number;
  mouseCapture: boolean;
  windowMode: string;
  windowSize: string;
  gameIcon: boolean;
  display: string;
  vsync: boolean;
  frameGen: boolean;
  audioVolume: number;
  audioDevice: string;
  rumble: boolean;
  rumbleStrength: number;
  heartbeat: boolean;
  adaptiveTriggers: boolean;
  padLight: string;
  padLightHit: boolean;
  gyro: number;
  gyroAlways: boolean;
  buttonIcons: string;
  showFps: boolean;
  extraEnv: string;
  gamePaths: string[];
  saveBackupsKeep: number;
  autoUpdateCheck: boolean;
}

/**
 * The record made from nothing, as the launcher's defaults; a key missing from
 * an answer takes its value here. The launcher fills `installDir` from its data
 * folder, which the page does not know: empty here.
 */
export const default_settings: Readonly<Settings> = {
  uiLang: "pt-BR",
  installDir: "",
  gameLang: "pt",
  voiceLang: "",
  textLang: "",
  patches: [],
  gpuLight: true,
  gpuSsao: true,
  skipOcclusionVolumes: false,
  gammaOverride: false,
  gamma: 1.0,
  aniso: 0,
  aa: "",
  sharpen: 0.0,
  vibrance: 0.0,
  contrast: 1.0,
  vignette: 0.0,
  grain: 0.0,
  lutPath: "",
  lutStrength: 1.0,
  lutPreset: "",
  shadows: 0.0,
  midtones: 0.0,
  highlights: 0.0,
  clarity: 0.0,
  mods: [],
  upscale: "",
  resScale: "",
  aspect: "",
  mouse: true,
  mouseSens: 1.0,
  mouseInvertY: false,
  mouseInvertX: false,
  mouseDeadzone: 30,
  mouseCapture: true,
  windowMode: "windowed",
  windowSize: "",
  gameIcon: false,
  display: "",
  vsync: true,
  frameGen: false,
  audioVolume: 100,
  audioDevice: "",
  rumble: true,
  rumbleStrength: 100,
  heartbeat: true,
  adaptiveTriggers: true,
  padLight: "",
  padLightHit: true,
  gyro: 0,
  gyroAlways: false,
  buttonIcons: "auto",
  showFps: false,
  extraEnv: "",
  gamePaths: [],
  saveBackupsKeep: 10,
  autoUpdateCheck: true,
};

/** The settings the page works on: the launcher's answer over the defaults, lists copied. */
export function settings_from(answer: Partial<Settings> | null | undefined): Settings {
  const settings: Settings = { ...default_settings, ...(answer ?? {}) };
  settings.patches = [...settings.patches];
  settings.mods = [...settings.mods];
  settings.gamePaths = [...settings.gamePaths];
  return settings;
}

/** The built install found in a folder: its "install.json", or a development checkout. */
export interface InstallInfo {
  layout: "install" | "dev";
  title: string;
  appVer: string;
  portDir: string;
  runSh: string;
  executable: string;
  vfs: string;
  devFlash: string;
  icon: string;
  background: string;
  builtAt: string;
  portCommit: string;
  toolkitCommit: string;
}

/** The port's most recently modified save slot. */
export interface SaveInfo {
  title: string;
  subtitle: string;
  detail: string;
  /** Unix seconds. */
  modified: number;
  folder: string;
}

/** The answer of `get_status`. Exactly one of `install` and `installError` is null. */
export interface Status {
  installDir: string;
  install: InstallInfo | null;
  installError: string | null;
  /** Data URL of the game's icon picture. */
  icon: string | null;
  /** Data URL of the game's background picture. */
  background: string | null;
  lastSave: SaveInfo | null;
  gameRunning: boolean;
  rebuildRunning: boolean;
  rebuildScript: string | null;
  dataRoot: string;
  defaultInstallDir: string;
  hostSupported: boolean;
  os: string;
  appBundle: string | null;
  finderIcon: boolean;
}

/** One check of `check_prereqs`; only the level "fail" means something to the launcher. */
export interface CheckItem {
  level: string;
  name: string;
  message: string;
}

/** The answer of `check_prereqs`: the tools this computer still needs for a build. */
export interface Prereqs {
  os: string;
  arch: string;
  supported: boolean;
  clt: boolean;
  homebrew: string | null;
  script: string | null;
  checks: CheckItem[];
  brewMissing: string[];
  rpcs3Missing: boolean;
  firmwareMissing: boolean;
  ok: boolean;
  /** Why the report is incomplete. */
  error: string | null;
}

/** The `req` argument of `start_rebuild`. */
export interface RebuildRequest {
  games: string[];
  /** The install folder; empty leaves it to the script. */
  out: string;
  dryRun: boolean;
  force: boolean;
}

/** The answer of `game_languages`: the languages the built game carries. */
export interface GameLanguages {
  voice: string[];
  text: string[];
}

/** The answer of `detect_rpcs3`: the copy in the emulator's game folder, all null when there is none. */
export interface DetectedCopy {
  gameDir: string | null;
  title: string | null;
  appVer: string | null;
}

/** The answer of `play`. */
export interface PlayStarted {
  log: string;
  backup: string | null;
  backupError: string | null;
  /** The report folder of a debug-mode start. */
  report: string | null;
}

/** The answer of `log_paths`. */
export interface LogPaths {
  game: string;
  saves: string;
}

/** The answer of `read_game_log`: the tail of the latest start's log. */
export interface GameLog {
  path: string;
  exists: boolean;
  size: number;
  /** Unix seconds; 0 when unknown. */
  modified: number;
  text: string;
  truncated: boolean;
}

/** For each device, control name to input names: in `get_input_map` and the argument of `save_input_map`. */
export interface Bindings {
  keyboard: Record<string, string[]>;
  mouseButtons: Record<string, string[]>;
  controller: Record<string, string[]>;
}

export type Device = keyof Bindings;

/** The answer of `get_input_map`. */
export interface InputMapView {
  path: string;
  exists: boolean;
  bindings: Bindings;
}

/** One texture pack of the mods folder. */
export interface ModPack {
  name: string;
  textures: number;
  description: string;
}

/** The answer of `list_mods`. */
export interface ModsInfo {
  dir: string;
  packs: ModPack[];
}

/** The answer of `shader_cache_info` and `shader_cache_clear`; no path while the cache is off. */
export interface ShaderCacheInfo {
  path: string | null;
  bytes: number;
  files: number;
}

/** The answer of `list_outputs`: display and audio output names. */
export interface Outputs {
  screens: string[];
  audioOutputs: string[];
}

/** One trophy of `list_trophies`. */
export interface Trophy {
  id: number;
  grade: string;
  name: string;
  detail: string;
  hidden: boolean;
  /** Unix seconds; 0 while locked. */
  unlockedAt: number;
  /** A data URL, or empty. */
  icon: string;
}

/** The answer of `list_trophies`. */
export interface TrophyList {
  commId: string;
  title: string;
  trophies: Trophy[];
}

/** The store a slot or backup belongs to. */
export type Side = "port" | "rpcs3";

/** One save slot (saves::Slot). */
export interface Slot {
  side: Side;
  user: string;
  name: string;
  path: string;
  title: string;
  subtitle: string;
  detail: string;
  modified: number;
  size: number;
  files: number;
  /** Data URL of the slot's picture. */
  icon: string | null;
  stateHash: string | null;
  /** "none", "text" or "binary". */
  sfo: string;
}

/** One save backup, also its "backup.json". */
export interface BackupMeta {
  id: string;
  created: number;
  reason: string;
  source: Side;
  user: string;
  slots: string[];
  trophies: boolean;
  size: number;
  /** Slot folder name to its shown name. */
  labels: Record<string, string>;
}

/** The answer of `saves_overview`. */
export interface SavesOverview {
  port: Slot[];
  rpcs3: Slot[];
  rpcs3Users: string[];
  backups: BackupMeta[];
  portDir: string;
  rpcs3Dir: string;
  backupsDir: string;
  gameRunning: boolean;
  rpcs3Running: boolean;
}

/** The answer of the save operations that replace slots (saves::Report). */
export interface SavesReport {
  /** The safety backup made first, if there was anything to back up. */
  backup: BackupMeta | null;
  slots: string[];
}

/** The answer of `steam_status`. */
export interface SteamStatus {
  available: boolean;
  installed: boolean;
  running: boolean;
  users: number;
  added: number;
}

/** The answer of `steam_add`. */
export interface SteamAdded {
  users: number;
  art: boolean;
}

/** One kind of problem a report's triage found (report::Issue); times in seconds into the session. */
export interface Issue {
  category: string;
  severity: string;
  title: string;
  count: number;
  first: number | null;
  last: number | null;
}

/** A report's triage (report::Triage). */
export interface Triage {
  errors: number;
  warnings: number;
  expected: number;
  captures: number;
  stale: boolean;
  /** Path of "triage.md". */
  md: string;
  top: Issue[];
  /** Category and count pairs. */
  categories: [string, number][];
}

/** One debug report folder (report::Info): the answer of the report commands. */
export interface ReportInfo {
  dir: string;
  id: string;
  live: boolean;
  debug: boolean;
  captures: number;
  pending: boolean;
  surfaces: number;
  shaders: number;
  bytes: number;
  logBytes: number;
  duration: number | null;
  exit: string | null;
  stopped: boolean;
  crashReport: boolean;
  zip: string | null;
  zipBytes: number;
  triage: Triage | null;
}

/** The answer of `check_updates`. */
export interface UpdateInfo {
  appVersion: string;
  sourcesCommit: string | null;
  installedCommit: string | null;
  rebuildSuggested: boolean;
  disabled: boolean;
  checkedOnline: boolean;
  latestVersion: string | null;
  latestUrl: string | null;
  latestNotes: string | null;
  latestDate: string | null;
  newerRelease: boolean;
  checkError: string | null;
  installBlocker: string | null;
  installedPending: string | null;
}

/** The payload of "update-progress" (update::Progress). */
export interface UpdateProgress {
  downloaded: number;
  total: number | null;
  phase: "download" | "install";
}

/** One file-type choice of the shell's open and save dialogs; extensions without the dot. */
export interface FileFilter {
  name: string;
  extensions: string[];
}

/** The options of the shell's open dialog. */
export interface OpenOptions {
  directory?: boolean;
  multiple?: boolean;
  filters?: FileFilter[];
  defaultPath?: string;
  title?: string;
}

/** The options of the shell's save dialog. */
export interface SaveOptions {
  filters?: FileFilter[];
  defaultPath?: string;
  title?: string;
}

/** The arguments of the shell's message dialog; with a cancel label it asks a question. */
export interface MessageOptions {
  message: string;
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}
