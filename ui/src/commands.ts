// What the page may call and hear: each command's name with its argument object
// and its answer ("nothing" answers null), and each event with its payload.
// `invoke`, `fire` and `listen` take only these names.
import type {
  Bindings,
  BackupMeta,
  DetectedCopy,
  GameLanguages,
  GameLog,
  InputMapView,
  LogPaths,
  MessageOptions,
  ModsInfo,
  OpenOptions,
  Outputs,
  PlayStarted,
  Prereqs,
  RebuildRequest,
  ReportInfo,
  SaveOptions,
  SavesOverview,
  SavesReport,
  Settings,
  ShaderCacheInfo,
  Side,
  Status,
  SteamAdded,
  SteamStatus,
  TrophyList,
  UpdateInfo,
  UpdateProgress,
} from "./records";

/** No arguments. */
type None = Record<string, never>;

export interface Commands {
  get_status: { args: None; answer: Status };
  get_settings: { args: None; answer: Settings };
  save_settings: { args: { settings: Settings }; answer: null };
  open_url: { args: { url: string }; answer: null };
  reveal: { args: { path: string }; answer: null };
  check_prereqs: { args: None; answer: Prereqs };
  install_clt: { args: None; answer: null };
  install_brew: { args: { packages: string[] }; answer: null };
  cancel_setup: { args: None; answer: null };
  start_rebuild: { args: { req: RebuildRequest }; answer: null };
  cancel_rebuild: { args: None; answer: null };
  game_languages: { args: None; answer: GameLanguages };
  detect_rpcs3: { args: None; answer: DetectedCopy };
  play: { args: { diagnostic?: boolean | null }; answer: PlayStarted };
  stop_game: { args: None; answer: null };
  take_play_request: { args: None; answer: boolean };
  launch_preview: { args: { settings: Settings }; answer: string };
  log_paths: { args: None; answer: LogPaths };
  read_game_log: { args: { maxBytes?: number | null }; answer: GameLog };
  get_input_map: { args: None; answer: InputMapView };
  /** Answers the path of the written file. */
  save_input_map: { args: { bindings: Bindings }; answer: string };
  list_mods: { args: None; answer: ModsInfo };
  shader_cache_info: { args: None; answer: ShaderCacheInfo };
  shader_cache_clear: { args: None; answer: ShaderCacheInfo };
  /** Answers the path of the bundle. */
  create_play_shortcut: { args: None; answer: string };
  list_outputs: { args: None; answer: Outputs };
  list_trophies: { args: None; answer: TrophyList };
  saves_overview: { args: None; answer: SavesOverview };
  saves_backup: { args: { side: Side; user: string; slot?: string | null }; answer: BackupMeta | null };
  saves_restore: { args: { id: string; slot?: string | null }; answer: SavesReport };
  saves_delete_backup: { args: { id: string }; answer: null };
  saves_import_rpcs3: { args: { user: string; slot: string }; answer: SavesReport };
  saves_export_rpcs3: { args: { slot: string; user: string }; answer: SavesReport };
  saves_delete_slot: { args: { side: Side; user: string; slot: string }; answer: BackupMeta };
  /** Answers the path of the archive. */
  saves_export_zip: { args: { slots?: string[] | null; dest: string }; answer: string };
  saves_import_zip: { args: { path: string }; answer: SavesReport };
  finder_icon: { args: { set: boolean }; answer: boolean };
  steam_status: { args: None; answer: SteamStatus };
  steam_add: { args: None; answer: SteamAdded };
  /** Answers how many accounts lost an entry. */
  steam_remove: { args: None; answer: number };
  steam_quit: { args: None; answer: null };
  report_list: { args: None; answer: ReportInfo[] };
  report_triage: { args: { id: string }; answer: ReportInfo };
  report_capture: { args: None; answer: ReportInfo };
  report_zip: { args: { id?: string | null; notes?: string | null }; answer: ReportInfo };
  report_info: { args: None; answer: ReportInfo | null };
  check_updates: { args: { online: boolean }; answer: UpdateInfo };
  /** Answers the installed version. */
  install_update: { args: None; answer: string };
  restart_app: { args: None; answer: null };

  // The window shell's dialogs.
  "plugin:dialog|open": { args: { options: OpenOptions }; answer: string | string[] | null };
  "plugin:dialog|save": { args: { options: SaveOptions }; answer: string | null };
  /** True only when the OK button was pressed. */
  "plugin:dialog|message": { args: MessageOptions; answer: boolean };
}

export type CommandName = keyof Commands;

/** A command's argument list: the object may be left out when no argument is required. */
export type ArgsOf<K extends CommandName> = {} extends Commands[K]["args"]
  ? [args?: Commands[K]["args"]]
  : [args: Commands[K]["args"]];

/** The launcher's events and their payloads; exit codes are -1 when the program ended by a signal. */
export interface Events {
  "setup-line": string;
  "setup-exit": number;
  "rebuild-line": string;
  "rebuild-exit": number;
  "game-exit": number;
  "report-changed": null;
  "update-progress": UpdateProgress;
}
