// The page's command and event maps against the launcher: the same command
// names, for each command the argument keys its body reads, the dialogs the
// shell serves and the event names.
import { readdirSync } from "node:fs";
import { describe, expect, it } from "vitest";
import type { Commands, Events } from "../../src/commands";
import { braced, native_root, native_source as source } from "./native_source";

type LauncherCommand = Exclude<keyof Commands, `plugin:${string}`>;
type ShellCommand = Extract<keyof Commands, `plugin:${string}`>;

// The argument keys of each command once: the compiler checks them against the map.
const argument_keys: { [K in LauncherCommand]: Record<keyof Commands[K]["args"], true> } = {
  get_status: {},
  get_settings: {},
  save_settings: { settings: true },
  open_url: { url: true },
  reveal: { path: true },
  check_prereqs: {},
  install_clt: {},
  install_brew: { packages: true },
  cancel_setup: {},
  start_rebuild: { req: true },
  cancel_rebuild: {},
  game_languages: {},
  detect_rpcs3: {},
  play: { diagnostic: true },
  stop_game: {},
  take_play_request: {},
  launch_preview: { settings: true },
  log_paths: {},
  read_game_log: { maxBytes: true },
  get_input_map: {},
  save_input_map: { bindings: true },
  list_mods: {},
  shader_cache_info: {},
  shader_cache_clear: {},
  create_play_shortcut: {},
  list_outputs: {},
  list_trophies: {},
  saves_overview: {},
  saves_backup: { side: true, user: true, slot: true },
  saves_restore: { id: true, slot: true },
  saves_delete_backup: { id: true },
  saves_import_rpcs3: { user: true, slot: true },
  saves_export_rpcs3: { slot: true, user: true },
  saves_delete_slot: { side: true, user: true, slot: true },
  saves_export_zip: { slots: true, dest: true },
  saves_import_zip: { path: true },
  finder_icon: { set: true },
  steam_status: {},
  steam_add: {},
  steam_remove: {},
  steam_quit: {},
  report_list: {},
  report_triage: { id: true },
  report_capture: {},
  report_zip: { id: true, notes: true },
  report_info: {},
  check_updates: { online: true },
  install_update: {},
  restart_app: {},
};
const shell_commands: Record<ShellCommand, true> = {
  "plugin:dialog|open": true,
  "plugin:dialog|save": true,
  "plugin:dialog|message": true,
};
const event_names: Record<keyof Events, true> = {
  "setup-line": true,
  "setup-exit": true,
  "rebuild-line": true,
  "rebuild-exit": true,
  "game-exit": true,
  "report-changed": true,
  "update-progress": true,
};

/** The body of the function `name(const Args& ...)` in a source. */
function body_of(text: string, name: string): string {
  const head = new RegExp(`\\b${name}\\(const (?:core::)?Args&`).exec(text);
  expect(head, `${name}(const Args&`).not.toBeNull();
  return braced(text, head!.index);
}

/** The argument keys some code reads, directly or through the helpers it hands `args` to. */
function keys_read(text: string, code: string): string[] {
  const keys = [...code.matchAll(/\bargs\.\w+\("(\w+)"/g)].map((m) => m[1]);
  for (const [, helper] of code.matchAll(/\b(\w+)\(args\)/g)) keys.push(...keys_read(text, body_of(text, helper)));
  return [...new Set(keys)].sort();
}

/** Every row of the launcher's command table: its name and the argument keys its body reads. */
function launcher_commands(): Map<string, string[]> {
  const commands = new Map<string, string[]>();
  const files = readdirSync(native_root, { recursive: true, encoding: "utf8" }).filter((f) => f.endsWith(".cpp"));
  for (const file of files) {
    const text = source(file);
    for (const row of text.matchAll(/\{"(\w+)",\s*(?:core::)?Runs::\w+,\s*/g)) {
      const code = braced(text, row.index!);
      const named = /^(\w+)\}$/.exec(text.slice(row.index! + row[0].length, row.index! + code.length));
      commands.set(row[1], keys_read(text, named ? body_of(text, named[1]) : code));
    }
  }
  return commands;
}

describe("the command map", () => {
  const launcher = launcher_commands();

  it("names the launcher's 49 commands", () => {
    expect(launcher.size).toBe(49);
    expect(Object.keys(argument_keys).sort()).toEqual([...launcher.keys()].sort());
  });

  it.each(Object.entries(argument_keys))("%s: the page sends the keys the launcher reads", (name, keys) => {
    expect(Object.keys(keys).sort()).toEqual(launcher.get(name));
  });

  it("names only dialogs the shell serves", () => {
    const table = source("shell/capabilities.cpp");
    const served = braced(table, table.indexOf(" served = "));
    const names = [...served.matchAll(/\{"(plugin:[^"]+)"/g)].map((m) => m[1]);
    for (const name of Object.keys(shell_commands)) expect(names, name).toContain(name);
  });
});

describe("the event map", () => {
  it("names the launcher's seven events in its order", () => {
    const header = source("core/shell.h");
    const list = braced(header, header.indexOf("namespace events {"));
    const names = [...list.matchAll(/std::string_view \w+ = "([\w-]+)";/g)].map((m) => m[1]);
    expect(names).toHaveLength(7);
    expect(Object.keys(event_names)).toEqual(names);
  });
});
