// Advanced ▸ Diagnostics: the current debug session's card, its capture
// buttons, and the list of debug reports with their analysis and archives.
import { error_text, fire, invoke, listen } from "../bridge";
import { by_id, element, set_text, show } from "../dom";
import { size_text } from "../format";
import { page_language, page_text, set_text_key, show_message, table_text, type Message } from "../i18n";
import { duration_text, session_date, severity_class } from "../report_format";
import { page } from "../state";
import type { ReportInfo } from "../records";
import { game_running, start_game } from "../game";
import { keep_focus, name_control } from "../focus";

type Operation = "triage" | "zip";

const issue_page = "https://github.com/quorvane2-recomp/quorvane2-recomp/issues/new";
const issues_shown = 8;

let report: ReportInfo | null = null;
let reports: ReportInfo[] = [];
const operations = new Map<string, Operation>();

/** What this tab changes on the home view; start-up passes it in. */
export interface HomeHooks {
  draw(): void;
  message(message: Message): void;
}

let home: HomeHooks = { draw: () => undefined, message: () => undefined };

/** A debug session runs now: the current report is live and the game runs. */
function live(): boolean {
  return report?.live === true && game_running();
}

/** `report_info`, then the card (and the list while the Diagnostics tab is the last one). */
export async function fetch_report_info(): Promise<void> {
  try {
    report = await invoke("report_info");
  } catch {
    report = null;
  }
  page.session_live = report?.live === true;
  draw_current();
  if (page.last_tab === "diagnostics") void load_report_list();
}

/** The card and the home view's status lines, which read the session state. */
function draw_current(): void {
  draw_report_hint();
  home.draw();
}

/** The current-session card and the home view's capture button. */
export function draw_report_hint(): void {
  let key = "report.hintIdle";
  if (live()) key = "report.hintLive";
  else if (game_running()) key = "report.hintNotDiag";
  set_text_key(by_id("report-hint"), key);

  const play = by_id<HTMLButtonElement>("report-play");
  show(play, !game_running());
  play.disabled = page.rebuild_running || page.status?.hostSupported !== true || !page.status?.install;
  show(by_id("report-capture"), live());
  show(by_id("hero-capture"), live());

  let state = "";
  if (live() && report) {
    state = page_text("report.state", {
      id: report.id ?? "",
      captures: report.captures ?? 0,
      surfaces: report.surfaces ?? 0,
      shaders: report.shaders ?? 0,
      size: size_text(report.bytes ?? 0),
    });
    if (report.pending) state += page_text("report.pending");
  }
  set_text(by_id("report-state"), state);
  draw_report_list();
}

async function capture(): Promise<void> {
  let message: Message;
  try {
    report = await invoke("report_capture");
    message = table_text("report.captured", { n: report.captures ?? 0 });
  } catch (e) {
    message = error_text(e);
  }
  show_message(by_id("report-msg"), message);
  home.message(message);
  draw_current();
}

/** `report_list`; a failure keeps the previous list and shows its text. */
export async function load_report_list(): Promise<void> {
  try {
    const answer = await invoke("report_list");
    reports = Array.isArray(answer) ? answer : [];
  } catch (e) {
    show_message(by_id("report-msg"), error_text(e));
  }
  draw_report_list();
}

function status_pill(info: ReportInfo): HTMLElement {
  let key = "report.oldReport";
  let cls = "muted-pill";
  if (info.live === true && game_running()) [key, cls] = ["report.live", "accent"];
  else if (info.debug && info.stopped) key = "report.stopped";
  else if (info.debug && info.exit && info.exit !== "code=0") [key, cls] = ["report.crashed", "bad"];
  else if (info.debug) key = "report.ended";
  return element("span", `pill ${cls}`, page_text(key, { exit: info.exit ?? "" }));
}

/** A category's text; one the page does not know shows its own name. */
function category_text(name: string): string {
  const key = `cat.${name}`;
  const text = page_text(key);
  return text === key ? name : text;
}

function triage_block(info: ReportInfo): HTMLElement {
  const block = element("div", "session-triage");
  const triage = info.triage;
  if (!triage) {
    block.append(element("p", "muted", page_text("report.triageNone")));
    return block;
  }
  const row = element("div", "row");
  const counts = page_text("report.triageCounts", {
    errors: triage.errors ?? 0,
    warnings: triage.warnings ?? 0,
    expected: triage.expected ?? 0,
  });
  row.append(element("span", triage.errors ? "pill bad" : "pill muted-pill", counts));
  for (const [name, count] of triage.categories ?? []) {
    row.append(element("span", "pill warn", `${category_text(name)} ${count}`));
  }
  if (triage.stale) row.append(element("span", "small warn-text", page_text("report.stale")));
  block.append(row);

  const top = triage.top ?? [];
  if (top.length === 0) {
    block.append(element("p", "muted", page_text("report.clean")));
    return block;
  }
  const list = element("ol", "issues");
  for (const issue of top.slice(0, issues_shown)) {
    const item = element("li", severity_class(issue.severity));
    const at = page_text("report.at", { first: duration_text(issue.first), last: duration_text(issue.last) });
    item.append(
      element("span", "pill muted-pill", category_text(issue.category ?? "")),
      " ",
      element("span", "issue-title", issue.title ?? ""),
      element("span", "small", ` ×${issue.count ?? 0} · ${at}`),
    );
    list.append(item);
  }
  block.append(list);
  return block;
}

function link(key: string, path: string): HTMLButtonElement {
  const button = element("button", "link", page_text(key));
  button.addEventListener("click", () => fire("reveal", { path }));
  return button;
}

function session_item(info: ReportInfo): HTMLElement {
  const id = info.id ?? "";
  const item = element("li", "session");
  item.dataset.id = id;
  const head = element("div", "session-head");
  head.append(element("strong", "", session_date(id, page_language())));
  if (typeof info.duration === "number") head.append(element("span", "duration", duration_text(info.duration)));
  head.append(status_pill(info));
  if (info.crashReport) head.append(element("span", "pill bad", page_text("report.crashReport")));
  item.append(head);
  item.append(
    element(
      "p",
      "small",
      page_text("report.rowMeta", {
        captures: info.captures ?? 0,
        log: size_text(info.logBytes ?? 0),
        size: size_text(info.bytes ?? 0),
      }),
    ),
  );
  item.append(triage_block(info));

  const busy = operations.get(id);
  const buttons = element("div", "row");
  const analyse = element("button", "analyse", page_text(busy === "triage" ? "report.analysing" : "report.analyse"));
  analyse.disabled = busy !== undefined;
  on_operation(analyse, `report:${id}:triage`, () => run_operation(id, "triage"));
  const zip = element("button", "zip", page_text("report.zip") + (busy === "zip" ? "…" : ""));
  zip.disabled = busy !== undefined || (info.live === true && game_running());
  on_operation(zip, `report:${id}:zip`, () => run_operation(id, "zip"));
  buttons.append(analyse, zip, link("report.open", info.dir ?? ""));
  if (info.triage) buttons.append(link("report.openTriage", info.triage.md ?? ""));
  if (info.zip) buttons.append(link("report.showZip", info.zip));
  item.append(buttons);
  return item;
}

/** Wires a button the list draws anew while its operation runs; a keyboard focus comes back to its new copy. */
function on_operation(button: HTMLButtonElement, name: string, operation: () => Promise<void>): void {
  name_control(button, name);
  button.addEventListener("click", () => void keep_focus(button, operation, () => [by_id("report-sessions-title")]));
}

/** The list of debug reports from the last answer. */
export function draw_report_list(): void {
  const list = by_id("report-sessions");
  list.replaceChildren(...reports.map(session_item));
  show(by_id("report-none"), reports.length === 0);
}

async function run_operation(id: string, operation: Operation): Promise<void> {
  if (operations.has(id)) return;
  operations.set(id, operation);
  const msg = by_id("report-msg");
  show_message(msg, table_text(operation === "zip" ? "report.zipping" : "report.analysing"));
  draw_report_list();
  try {
    const answer =
      operation === "zip"
        ? await invoke("report_zip", { id, notes: by_id<HTMLTextAreaElement>("report-notes").value })
        : await invoke("report_triage", { id });
    reports = reports.map((entry) => (entry.id === answer.id ? answer : entry));
    if (operation === "zip") {
      show_message(msg, table_text("report.zipped", { file: answer.zip ?? "", size: size_text(answer.zipBytes ?? 0) }));
      if (answer.zip) fire("reveal", { path: answer.zip });
    } else {
      show_message(msg, "");
    }
  } catch (e) {
    show_message(msg, error_text(e));
  }
  operations.delete(id);
  draw_report_list();
}

/** Registers the "report-changed" handler and wires the tab's buttons (done while the module loads). */
export function listen_reports(home_view: HomeHooks): void {
  home = home_view;
  listen("report-changed", () => void load_report_list());
  by_id("report-play").addEventListener("click", () => void start_game(true));
  by_id("report-capture").addEventListener("click", () => void capture());
  by_id("hero-capture").addEventListener("click", () => void capture());
  by_id("report-refresh").addEventListener("click", () => void load_report_list());
  by_id("report-issue").addEventListener("click", () => fire("open_url", { url: issue_page }));
}
