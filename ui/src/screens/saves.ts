// The Game view's saves, backups and trophies sections. The page only picks the
// arguments, asks first where an action replaces something, shows the outcome
// and reloads the overview; the launcher does the work.
import { ask, error_text, fire, invoke, open_dialog, save_dialog } from "../bridge";
import { by_id, element, set_text, show } from "../dom";
import { lookup, page_language, page_text, show_message, table_text, type Message } from "../i18n";
import { has_own } from "../objects";
import type { BackupMeta, SavesOverview, SavesReport, Side, Slot, Trophy } from "../records";
import {
  compare_pill,
  detail_line,
  export_file_name,
  keep_count,
  saves_date_text,
  saves_size_text,
  trophy_date_text,
  trophy_order,
} from "../saves_format";
import { keep_focus, name_control } from "../focus";

/** Reads and stores the kept count of automatic backups (the settings copy and its save). */
export interface KeepHooks {
  get(): number;
  set(count: number): void;
}

const default_user = "00000001";
const zip_filter = { name: "ZIP", extensions: ["zip"] };
const grade_keys: Record<string, string> = {
  P: "trophies.platinum",
  G: "trophies.gold",
  S: "trophies.silver",
  B: "trophies.bronze",
};

let overview: SavesOverview | null = null;
let selected_user = "";
let busy = false;
let keep_hooks: KeepHooks | null = null;

let trophies: Trophy[] | null = null;
let trophy_error = "";

/** An image source only from the launcher's own data URLs. */
function set_image(img: HTMLImageElement, src: string): void {
  if (src.startsWith("data:image/")) img.src = src;
}

function date_of(unix_seconds: number): string {
  return saves_date_text(unix_seconds, page_language());
}

function set_message(message: Message, ok: boolean): void {
  const msg = by_id("saves-msg");
  msg.className = `msg small ${ok ? "ok" : "bad"}`;
  show_message(msg, message);
}

function shown_name(slot: Slot): string {
  return slot.subtitle || slot.name;
}

function side_name(side: Side): string {
  return page_text(side === "port" ? "saves.port" : "saves.rpcs3");
}

function safety_note(report: SavesReport): Message {
  return report.backup ? table_text("saves.doneSafety", { id: report.backup.id }) : "";
}

function copied_text(report: SavesReport): Message {
  return [table_text("saves.doneCopied", { slots: report.slots.join(", ") }), safety_note(report)];
}

function backed_up_text(meta: BackupMeta | null): Message {
  return meta ? table_text("saves.doneBackup", { id: meta.id }) : table_text("saves.doneNothing");
}

function reason_text(reason: string): string {
  const key = `saves.reason.${reason}`;
  return lookup(page_language(), key) === key ? reason : page_text(key);
}

function labels_of(meta: BackupMeta): string {
  const labels = meta.labels;
  return meta.slots.map((name) => (has_own(labels, name) && labels[name] ? labels[name] : name)).join(", ");
}

async function confirm(message: string): Promise<boolean> {
  return ask(message, { title: page_text("saves.confirm"), kind: "warning" }).catch(() => false);
}

/** Runs one save operation: none while another runs; its text, then a fresh overview. */
async function run(operation: () => Promise<Message>): Promise<void> {
  if (busy) return;
  busy = true;
  draw_saves();
  try {
    set_message(await operation(), true);
  } catch (e) {
    set_message(error_text(e), false);
  }
  busy = false;
  await fetch_saves_overview();
}

async function confirmed_run(question: string, operation: () => Promise<Message>): Promise<void> {
  if (await confirm(question)) await run(operation);
}

function backup(side: Side, user: string, slot: string | null): Promise<void> {
  return run(async () => backed_up_text(await invoke("saves_backup", { side, user, slot })));
}

function copy_to_rpcs3(slot: Slot): Promise<void> {
  const user = selected_user;
  let question = page_text("saves.askToRpcs3", { slot: shown_name(slot), user });
  if (overview?.rpcs3Running) question += `\n\n${page_text("saves.rpcs3Open")}`;
  return confirmed_run(question, async () =>
    copied_text(await invoke("saves_export_rpcs3", { slot: slot.name, user })),
  );
}

function copy_to_port(slot: Slot): Promise<void> {
  return confirmed_run(page_text("saves.askToPort", { slot: shown_name(slot), user: slot.user }), async () =>
    copied_text(await invoke("saves_import_rpcs3", { user: slot.user, slot: slot.name })),
  );
}

function delete_slot(slot: Slot): Promise<void> {
  return confirmed_run(page_text("saves.askDelete", { slot: shown_name(slot), side: side_name(slot.side) }), async () => {
    const meta = await invoke("saves_delete_slot", { side: slot.side, user: slot.user, slot: slot.name });
    return table_text("saves.doneDeleted", { id: meta?.id });
  });
}

function restore(meta: BackupMeta): Promise<void> {
  return confirmed_run(page_text("saves.askRestore", { date: date_of(meta.created), slots: labels_of(meta) }), async () => {
    const report = await invoke("saves_restore", { id: meta.id, slot: null });
    return [table_text("saves.doneRestored", { slots: report.slots.join(", ") }), safety_note(report)];
  });
}

function delete_backup(meta: BackupMeta): Promise<void> {
  return confirmed_run(page_text("saves.askDeleteBackup", { date: date_of(meta.created) }), async () => {
    await invoke("saves_delete_backup", { id: meta.id });
    return table_text("saves.doneDeletedBackup");
  });
}

/** The save dialog stands in for the confirmation; a closed dialog does nothing. */
async function export_zip(slots: string[] | null): Promise<void> {
  const dest = await save_dialog({ defaultPath: export_file_name(new Date()), filters: [zip_filter] }).catch(() => null);
  if (!dest) return;
  await run(async () => table_text("saves.doneExported", { file: await invoke("saves_export_zip", { slots, dest }) }));
}

async function import_zip(): Promise<void> {
  const path = await open_dialog({ multiple: false, filters: [{ name: "ZIP", extensions: ["zip", "ZIP"] }] }).catch(() => null);
  if (typeof path !== "string") return;
  await confirmed_run(page_text("saves.askImportZip", { file: path }), async () =>
    copied_text(await invoke("saves_import_zip", { path })),
  );
}

/**
 * A button of a slot's card or a backup's line, named `owner` and its text key.
 * The lists are drawn anew while its operation runs and after it: a keyboard
 * focus goes to its new copy, or to `heading` when the operation took the slot or backup away.
 */
function action(
  owner: string,
  heading: string,
  key: string,
  classes: string,
  disabled: boolean,
  onclick: () => unknown,
): HTMLButtonElement {
  const button = element("button", classes, page_text(key));
  button.disabled = disabled;
  name_control(button, `${owner}:${key}`);
  button.onclick = () => void keep_focus(button, onclick, () => [by_id(heading)]);
  return button;
}

function slot_card(slot: Slot, others: Slot[], locked: boolean): HTMLElement {
  const o = overview!;
  const slot_action = (key: string, classes: string, disabled: boolean, onclick: () => unknown) =>
    action(`slot:${slot.side}:${slot.user}:${slot.name}`, `saves-${slot.side}-title`, key, classes, disabled, onclick);
  const card = element("div", "slot");
  if (slot.icon) {
    const icon = element("img", "slot-icon");
    icon.alt = "";
    set_image(icon, slot.icon);
    card.append(icon);
  }
  const body = element("div", "slot-body");
  body.append(element("strong", "", slot.subtitle || slot.title || slot.name));
  const detail = detail_line(slot.detail);
  if (detail) body.append(element("p", "small", detail));
  const facts = [
    date_of(slot.modified),
    saves_size_text(slot.size),
    page_text("saves.files", { n: slot.files }),
    slot.name,
  ];
  body.append(element("p", "small muted", facts.filter((f) => f !== "").join(" · ")));

  const pill = compare_pill(slot, others.find((other) => other.name === slot.name));
  const other = page_text(slot.side === "port" ? "saves.rpcs3" : "saves.otherPort");
  body.append(element("span", pill.classes, page_text(pill.key, { other })));

  const actions = element("div", "slot-actions");
  if (slot.side === "port") {
    if (o.rpcs3Users.length > 0) actions.append(slot_action("saves.toRpcs3", "", locked, () => copy_to_rpcs3(slot)));
    actions.append(
      slot_action("saves.backup", "", locked, () => backup(slot.side, slot.user, slot.name)),
      slot_action("saves.zip", "", locked, () => export_zip([slot.name])),
      slot_action("saves.delete", "link danger-link", locked, () => delete_slot(slot)),
    );
  } else {
    actions.append(
      slot_action("saves.toPort", "", locked, () => copy_to_port(slot)),
      slot_action("saves.backup", "", locked, () => backup(slot.side, slot.user, slot.name)),
    );
  }
  actions.append(slot_action("saves.show", "link", false, () => fire("reveal", { path: slot.path })));
  body.append(actions);
  card.append(body);
  return card;
}

function backup_entry(meta: BackupMeta, locked: boolean): HTMLLIElement {
  const o = overview!;
  const backup_action = (key: string, classes: string, disabled: boolean, onclick: () => unknown) =>
    action(`backup:${meta.id}`, "saves-backups-title", key, classes, disabled, onclick);
  const entry = element("li", "backup");
  const what = element("div", "what");
  what.append(element("strong", "", `${date_of(meta.created)} · ${reason_text(meta.reason)}`));
  const source =
    meta.source === "port"
      ? page_text("saves.port")
      : `${page_text("saves.rpcs3")} · ${page_text("saves.user")} ${meta.user}`;
  const facts = [source, saves_size_text(meta.size)];
  if (meta.trophies) facts.push(page_text("saves.withTrophies"));
  what.append(element("p", "small muted", `${labels_of(meta)} — ${facts.join(" · ")}`));
  entry.append(what);
  if (meta.slots.length > 0 || meta.trophies) {
    entry.append(backup_action("saves.restore", "", locked, () => restore(meta)));
  }
  entry.append(
    backup_action("saves.show", "link", false, () => fire("reveal", { path: `${o.backupsDir}/${meta.id}` })),
    backup_action("saves.delete", "link danger-link", locked, () => delete_backup(meta)),
  );
  return entry;
}

function draw_user_picker(users: string[]): void {
  const picker = by_id<HTMLSelectElement>("saves-user");
  picker.replaceChildren(
    ...users.map((user) => {
      const option = element("option", "", user);
      option.value = user;
      return option;
    }),
  );
  picker.value = selected_user;
  show(by_id("saves-user-wrap"), users.length >= 2);
}

/** Draws the three save sections from the last overview; nothing before one and the keep hooks exist. */
export function draw_saves(): void {
  if (!overview || !keep_hooks) return;
  const o = overview;
  show(by_id("saves-busy"), o.gameRunning);
  show(by_id("saves-rpcs3-open"), o.rpcs3Running);
  const locked = o.gameRunning || busy;
  by_id<HTMLButtonElement>("saves-backup-all").disabled = locked;
  by_id<HTMLButtonElement>("saves-export-zip").disabled = locked || o.port.length === 0;
  by_id<HTMLButtonElement>("saves-import-zip").disabled = locked;

  const mine = o.rpcs3.filter((slot) => slot.user === selected_user);
  by_id("saves-port").replaceChildren(
    ...(o.port.length === 0
      ? [element("p", "muted", page_text("saves.none"))]
      : o.port.map((slot) => slot_card(slot, mine, locked))),
  );

  draw_user_picker(o.rpcs3Users);
  let rpcs3_column: HTMLElement[];
  if (o.rpcs3Users.length === 0) rpcs3_column = [element("p", "muted", page_text("saves.noRpcs3", { dir: o.rpcs3Dir }))];
  else if (mine.length === 0) rpcs3_column = [element("p", "muted", page_text("saves.none"))];
  else rpcs3_column = mine.map((slot) => slot_card(slot, o.port, locked));
  by_id("saves-rpcs3").replaceChildren(...rpcs3_column);

  by_id("saves-backups").replaceChildren(
    ...(o.backups.length === 0
      ? [element("li", "muted", page_text("saves.noBackups"))]
      : o.backups.map((meta) => backup_entry(meta, locked))),
  );
  by_id<HTMLInputElement>("saves-keep").value = String(keep_hooks.get());
}

/** `saves_overview`; a failure keeps the previous overview. Then the user is chosen and all is drawn. */
export async function fetch_saves_overview(): Promise<void> {
  try {
    overview = await invoke("saves_overview");
  } catch (e) {
    set_message(error_text(e), false);
  }
  if (overview && !overview.rpcs3Users.includes(selected_user)) {
    const users = overview.rpcs3Users;
    selected_user = users.includes(default_user) ? default_user : (users[0] ?? "");
  }
  draw_saves();
}

function reveal_rpcs3_folder(): void {
  if (!overview) return;
  const dir = overview.rpcs3Dir;
  fire("reveal", { path: selected_user ? `${dir}/${selected_user}/savedata` : dir });
}

/**
 * Wires a button of the row above the lists, which is disabled while its
 * operation runs; a keyboard focus comes back to it, or goes to the section's
 * heading when a game started meanwhile keeps it disabled.
 */
function on_saves_row(id: string, operation: () => Promise<void>): void {
  const button = by_id(id);
  button.onclick = () => void keep_focus(button, operation, () => [by_id("saves-title")]);
}

/** Wires the saves sections with the keep hooks (start-up step 8). */
export function wire_saves(hooks: KeepHooks): void {
  keep_hooks = hooks;
  const keep = by_id<HTMLInputElement>("saves-keep");
  keep.value = String(hooks.get());
  keep.onchange = () => {
    const count = keep_count(keep.value);
    keep.value = String(count);
    hooks.set(count);
  };
  by_id("saves-refresh").onclick = () => void fetch_saves_overview();
  on_saves_row("saves-backup-all", () => backup("port", default_user, null));
  on_saves_row("saves-export-zip", () => export_zip(null));
  on_saves_row("saves-import-zip", import_zip);
  by_id<HTMLSelectElement>("saves-user").onchange = (event) => {
    selected_user = (event.target as HTMLSelectElement).value;
    draw_saves();
  };
  by_id("saves-open-port").onclick = () => {
    if (overview) fire("reveal", { path: overview.portDir });
  };
  by_id("saves-open-rpcs3").onclick = reveal_rpcs3_folder;
  by_id("saves-open-backups").onclick = () => {
    if (overview) fire("reveal", { path: overview.backupsDir });
  };
}

function trophy_card(trophy: Trophy): HTMLElement {
  const unlocked = trophy.unlockedAt > 0;
  const masked = trophy.hidden && !unlocked;
  const card = element("div", unlocked ? "trophy got" : "trophy");
  const icon = element("img");
  icon.alt = "";
  if (trophy.icon) set_image(icon, trophy.icon);
  const body = element("div");
  body.append(
    element("strong", "", masked ? page_text("trophies.hidden") : trophy.name),
    element("p", "small", masked ? "" : trophy.detail),
  );
  const grade = trophy.grade;
  const meta = element("div", "meta");
  const grade_key = has_own(grade_keys, grade) ? grade_keys[grade] : null;
  meta.append(element("span", `grade grade-${grade}`, grade_key ? page_text(grade_key) : grade));
  if (unlocked) meta.append(element("span", "", trophy_date_text(trophy.unlockedAt, page_language())));
  body.append(meta);
  card.append(icon, body);
  return card;
}

/** Draws the trophy summary and list in the page language. */
export function draw_trophies(): void {
  const list = by_id("trophy-list");
  list.replaceChildren();
  const summary = by_id("trophy-summary");
  if (!trophies) {
    set_text(summary, trophy_error ? page_text("trophies.none") : "");
    return;
  }
  const got = trophies.filter((t) => t.unlockedAt > 0).length;
  set_text(summary, page_text("trophies.summary", { got, total: trophies.length }));
  list.append(...trophy_order(trophies).map(trophy_card));
}

/** `list_trophies`; a failure drops the list and keeps its text. Then the list is drawn. */
export async function fetch_trophies(): Promise<void> {
  try {
    trophies = (await invoke("list_trophies")).trophies;
    trophy_error = "";
  } catch (e) {
    trophies = null;
    trophy_error = error_text(e) || "failed";
  }
  draw_trophies();
}

/** Wires the trophy list and fetches it (start-up step 6). */
export function wire_trophies(): void {
  by_id("trophy-refresh").onclick = () => void fetch_trophies();
  void fetch_trophies();
}
