// The page-wide state every screen shares.
import { settings_from, type Status } from "./records";

export type View = "home" | "graphics" | "performance" | "game" | "controls" | "advanced";
export type Tab = "install" | "updates" | "log" | "diagnostics" | "env";

export const page = {
  /** The settings copy: the defaults until start-up has read the launcher's record. */
  settings: settings_from(null),
  status: null as Status | null,
  rebuild_running: false,
  last_tab: "install" as Tab,
  /** The latest `report_info` answer said the debug session is live. */
  session_live: false,
};
