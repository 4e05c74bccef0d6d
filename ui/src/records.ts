// The launcher's records as the page receives them. Each mirrors its native
// type member for member, with the JSON keys in the native order: the settings
// record (core::Settings), the status record (app::Status) and the two records
// the status carries (prepare::InstallInfo, saves::SaveInfo).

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
