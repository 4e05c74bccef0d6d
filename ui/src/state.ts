// The page-wide state every screen shares.

/** The settings record as the launcher answered it; controls write their keys into it. */
export type Settings = Record<string, unknown>;

export interface InstallInfo {
  layout?: string;
  title?: string;
  appVer?: string;
  builtAt?: string;
  portCommit?: string;
  [key: string]: unknown;
}

export interface SaveInfo {
  title?: string;
  subtitle?: string;
  detail?: string;
  modified?: number;
  folder?: string;
}

export interface Status {
  installDir?: string;
  install?: InstallInfo | null;
  installError?: string | null;
  icon?: string | null;
  background?: string | null;
  lastSave?: SaveInfo | null;
  gameRunning?: boolean;
  rebuildRunning?: boolean;
  rebuildScript?: string | null;
  dataRoot?: string;
  defaultInstallDir?: string;
  hostSupported?: boolean;
  os?: string;
  appBundle?: string | null;
  finderIcon?: boolean;
}

export type View = "home" | "graphics" | "performance" | "game" | "controls" | "advanced";
export type Tab = "install" | "updates" | "log" | "diagnostics" | "env";

export const page = {
  settings: {} as Settings,
  status: null as Status | null,
  game_running: false,
  rebuild_running: false,
  last_tab: "install" as Tab,
  /** The latest `report_info` answer said the debug session is live. */
  session_live: false,
};

/** A list setting as texts; anything but a list reads as empty. */
export function list_setting(key: string): string[] {
  const value = page.settings[key];
  return Array.isArray(value) ? value.map(String) : [];
}
