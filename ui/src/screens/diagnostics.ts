// Debug mode card: the current report and the hint that follows the game's state.
import { invoke, listen } from "../bridge";
import { by_id } from "../dom";
import { page } from "../state";
import { set_text_key } from "../i18n";

interface ReportInfo {
  live?: boolean;
  [key: string]: unknown;
}

let report: ReportInfo | null = null;

/** `report_info`; the answer says whether a debug session is live. */
export async function fetch_report_info(): Promise<void> {
  try {
    report = await invoke<ReportInfo | null>("report_info");
  } catch {
    report = null;
  }
  page.session_live = report?.live === true;
  draw_report_hint();
}

/** The debug-mode hint: idle, live session, or a game started without debug mode. */
export function draw_report_hint(): void {
  let key = "report.hintIdle";
  if (page.game_running) key = page.session_live ? "report.hintLive" : "report.hintNotDiag";
  set_text_key(by_id("report-hint"), key);
}

/** Registers the "report-changed" handler (done while the module loads). */
export function listen_reports(): void {
  listen("report-changed", () => void fetch_report_info());
}
