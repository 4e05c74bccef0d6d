// The game log viewer of the Advanced view's "log" tab: loads, the follow poll,
// the filter with its highlight, the line classes, copy and reveal.
import { invoke, error_text, fire } from "../bridge";
import { by_id, element, set_text, show } from "../dom";
import { page_text } from "../i18n";
import { date_text, size_text } from "../format";
import { copy_text } from "../clipboard_text";
import type { GameLog } from "../records";

export const read_bytes = 524288;
export const max_lines = 4000;
const poll_ms = 2000;
const end_slack_px = 30;

const error_words = ["error", "fail", "failed", "failure", "fatal", "abort", "aborted", "panic", "exception", "crash", "crashed", "assert", "assertion"];
const warning_words = ["warn", "warning", "stub", "unimplemented", "missing"];

let latest: GameLog | null = null;
let drawn_signature = "";
let poll: ReturnType<typeof setInterval> | undefined;

function word_pattern(words: readonly string[]): RegExp {
  return new RegExp(`(?:^|[^A-Za-z0-9_])(?:${words.join("|")})(?![A-Za-z0-9_])`, "i");
}
const error_line = word_pattern(error_words);
const warning_line = word_pattern(warning_words);

/** The class of a log line: `l-err`, `l-warn` or none. Whole words only, any letter case. */
export function line_class(line: string): "l-err" | "l-warn" | "" {
  if (error_line.test(line)) return "l-err";
  if (warning_line.test(line)) return "l-warn";
  return "";
}

function escape_pattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function signature(log: GameLog): string {
  return [log.path, log.size, log.modified].join("|");
}

/** The lines the view shows: split, filtered by text and by class, the last 4000. */
export function shown_lines(text: string, filter: string, problems_only: boolean): string[] {
  let lines = text.split("\n");
  if (lines[lines.length - 1] === "") lines.pop();
  if (filter !== "") {
    const match = new RegExp(escape_pattern(filter), "i");
    lines = lines.filter((line) => match.test(line));
  }
  if (problems_only) lines = lines.filter((line) => line_class(line) !== "");
  return lines.slice(-max_lines);
}

/** One line as nodes: text, with every match of the filter in a `mark`. */
function line_nodes(line: string, filter: RegExp | null): Node[] {
  if (!filter) return [document.createTextNode(line)];
  const nodes: Node[] = [];
  let at = 0;
  filter.lastIndex = 0;
  for (let m = filter.exec(line); m; m = filter.exec(line)) {
    if (m.index > at) nodes.push(document.createTextNode(line.slice(at, m.index)));
    nodes.push(element("mark", "", m[0]));
    at = m.index + m[0].length;
  }
  if (at < line.length) nodes.push(document.createTextNode(line.slice(at)));
  return nodes;
}

function at_end(view: HTMLElement): boolean {
  return view.scrollHeight - view.scrollTop - view.clientHeight <= end_slack_px;
}

/** Draws the view from the latest answer; nothing is loaded. */
export function draw_game_log(): void {
  const view = by_id("glog");
  const state = by_id("glog-state");
  set_text(by_id("glog-path"), latest?.path ?? "");
  // An empty box reads as broken: without a log file only the state line says so.
  show(view, latest?.exists === true);
  if (!latest || !latest.exists) {
    view.replaceChildren();
    set_text(state, page_text("log.empty"));
    return;
  }
  const filter = by_id<HTMLInputElement>("glog-filter").value.trim();
  const lines = shown_lines(latest.text ?? "", filter, by_id<HTMLInputElement>("glog-errors").checked);
  const highlight = filter !== "" ? new RegExp(escape_pattern(filter), "gi") : null;
  const was_at_end = at_end(view);

  const fragment = document.createDocumentFragment();
  for (const line of lines) {
    const cls = line_class(line);
    const holder = cls ? element("span", cls) : fragment;
    holder.append(...line_nodes(line, highlight), "\n");
    if (cls) fragment.append(holder);
  }
  view.replaceChildren(fragment);
  if (was_at_end || drawn_signature === "") view.scrollTop = view.scrollHeight;

  let meta = page_text("log.meta", {
    n: lines.length,
    size: size_text(latest.size ?? 0),
    date: latest.modified ? date_text(latest.modified) : "",
  });
  if (latest.truncated) meta += ` ${page_text("log.truncated", { size: size_text(read_bytes) })}`;
  set_text(state, meta);
}

/** `read_game_log`; a forced load draws the answer whatever its signature. */
export async function reload_log(force: boolean): Promise<void> {
  if (force) drawn_signature = "";
  try {
    const answer = await invoke("read_game_log", { maxBytes: read_bytes });
    latest = answer;
    const sig = signature(answer);
    if (sig !== drawn_signature) {
      draw_game_log();
      drawn_signature = sig;
    }
  } catch (e) {
    set_text(by_id("glog-state"), error_text(e));
  }
  align_poll();
}

function log_tab_shown(): boolean {
  return by_id("view-advanced").classList.contains("active") && by_id("tab-log").classList.contains("active");
}

/** Starts the poll when the tab shows and "follow" is ticked, stops it otherwise. */
export function align_poll(): void {
  const should_run = log_tab_shown() && by_id<HTMLInputElement>("glog-follow").checked;
  if (should_run && poll === undefined) {
    poll = setInterval(() => {
      if (log_tab_shown()) void reload_log(false);
      else align_poll();
    }, poll_ms);
  } else if (!should_run && poll !== undefined) {
    clearInterval(poll);
    poll = undefined;
  }
}

/** Wires the tab's controls (start-up step 5). */
export function wire_game_log(): void {
  by_id("glog-refresh").onclick = () => void reload_log(true);
  by_id("glog-follow").onchange = align_poll;
  by_id("glog-filter").oninput = draw_game_log;
  by_id("glog-errors").onchange = draw_game_log;
  by_id("glog-copy").onclick = () => copy_text(by_id("glog").textContent ?? "");
  by_id("glog-open").onclick = () => {
    if (latest) fire("reveal", { path: latest.path });
  };
}
