// The page's records mirror the launcher's: the same keys in the same order,
// the same member types and, for the settings, the same defaults.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { default_settings, settings_from, type InstallInfo, type SaveInfo, type Status } from "../../src/records";
import { braced, native_source as source } from "./native_source";

const page_source = readFileSync(new URL("../../src/records.ts", import.meta.url), "utf8");

/** The body of `struct NAME { ... };` in a header. */
function struct_body(header: string, name: string): string {
  const start = header.indexOf(`struct ${name} {`);
  expect(start, `struct ${name}`).toBeGreaterThanOrEqual(0);
  return header.slice(start, header.indexOf("\n};", start));
}

/** The JSON keys a header lists for `to_json(const NAME&`, as `/// {"a","b",...}` above it. */
function listed_keys(header: string, name: string): string[] {
  const at = header.indexOf(`to_json(const ${name}&`);
  expect(at, `to_json of ${name}`).toBeGreaterThanOrEqual(0);
  const comment = header.slice(header.lastIndexOf("/// {", at), at);
  return [...comment.matchAll(/"(\w+)"/g)].map((m) => m[1]);
}

/** The members of `export interface NAME { ... }` in the page's records, in order. */
function page_members(name: string): string[] {
  const start = page_source.indexOf(`export interface ${name} {`);
  expect(start, `interface ${name}`).toBeGreaterThanOrEqual(0);
  const body = page_source.slice(start, page_source.indexOf("\n}", start));
  return [...body.matchAll(/^ {2}(\w+)\??:/gm)].map((m) => m[1]);
}

/**
 * The keys a JSON conversion writes, in order: its `{"key", value}` members and
 * the `NAME["key"] = value` lines of the object it returns, or of `object` when given.
 */
function written_keys(path: string, head: string, object?: string): string[] {
  const text = source(path);
  const at = text.indexOf(head);
  expect(at, `${head} in ${path}`).toBeGreaterThanOrEqual(0);
  const body = braced(text, at);
  const target = object ?? /return (\w+);/.exec(body)?.[1];
  return [...body.matchAll(/\{"(\w+)",|\b(\w+)\["(\w+)"\] = /g)]
    .filter((m) => (m[1] === undefined ? m[2] === target : object === undefined))
    .map((m) => m[1] ?? m[3]);
}

const camel_case = (name: string) => name.replace(/_([a-z])/g, (_, c: string) => c.toUpperCase());

/** The members of `struct NAME` in a header, named as their JSON keys. */
function struct_members(path: string, name: string): string[] {
  const body = struct_body(source(path), name);
  return [...body.matchAll(/^\s*[\w:<>]+\s+(\w+)(?:\s*=[^=;][^;]*)?;/gm)].map((m) => camel_case(m[1]));
}

// Each key of a record once: the compiler checks that these cover the TypeScript record exactly.
const status_keys: Record<keyof Status, true> = {
  installDir: true, install: true, installError: true, icon: true, background: true, lastSave: true,
  gameRunning: true, rebuildRunning: true, rebuildScript: true, dataRoot: true, defaultInstallDir: true,
  hostSupported: true, os: true, appBundle: true, finderIcon: true,
};
const install_keys: Record<keyof InstallInfo, true> = {
  layout: true, title: true, appVer: true, portDir: true, runSh: true, executable: true, vfs: true,
  devFlash: true, icon: true, background: true, builtAt: true, portCommit: true, toolkitCommit: true,
};
const save_keys: Record<keyof SaveInfo, true> = { title: true, subtitle: true, detail: true, modified: true, folder: true };

describe("the settings record", () => {
  // `type name = default;  // key`, one member a line, in file order.
  const members = [
    ...struct_body(source("core/settings.h"), "Settings").matchAll(
      /^\s*(std::string|std::vector<std::string>|bool|float|std::uint32_t)\s+\w+(?:\s*=\s*([^;]+))?;\s*\/\/\s*(\w+)/gm,
    ),
  ].map(([, type, value, key]) => ({ type, value, key }));

  it("has the launcher's 57 keys in its order", () => {
    expect(members).toHaveLength(57);
    expect(Object.keys(default_settings)).toEqual(members.map((m) => m.key));
  });

  it("has the launcher's member types and defaults", () => {
    const native_default = ({ type, value }: (typeof members)[number]): unknown => {
      if (type === "std::vector<std::string>") return [];
      if (type === "std::string") return value === undefined ? "" : JSON.parse(value);
      if (type === "bool") return value === "true";
      return value === undefined ? 0 : Number(value.replace(/f$/, ""));
    };
    for (const member of members) {
      expect(default_settings[member.key as keyof typeof default_settings], member.key).toEqual(native_default(member));
    }
  });

  it("declares the launcher's keys in its order", () => {
    expect(page_members("Settings")).toEqual(members.map((m) => m.key));
  });

  it("takes the defaults for keys an answer lacks and copies the lists it keeps", () => {
    const answer = { gameLang: "en", mods: ["a"] };
    const settings = settings_from(answer);
    expect(settings).toEqual({ ...default_settings, gameLang: "en", mods: ["a"] });
    settings.mods.push("b");
    settings.gamePaths.push("/g");
    expect(answer.mods).toEqual(["a"]);
    expect(default_settings.gamePaths).toEqual([]);
    expect(settings_from(null)).toEqual(default_settings);
  });
});

describe("the status record and the records it carries", () => {
  it.each([
    ["app/status.h", "Status", status_keys],
    ["game_install/install.h", "InstallInfo", install_keys],
    ["saves/slots.h", "SaveInfo", save_keys],
  ])("%s: %s has the launcher's keys in its order", (header, name, keys) => {
    expect(Object.keys(keys)).toEqual(listed_keys(source(header), name));
  });

  it("has one status member for each key", () => {
    const body = struct_body(source("app/status.h"), "Status");
    const members = [...body.matchAll(/^\s*[\w:<>]+\s+(\w+)(?:\s*=[^;]+)?;/gm)].map((m) =>
      m[1].replace(/_([a-z])/g, (_, c: string) => c.toUpperCase()),
    );
    expect(members).toEqual(Object.keys(status_keys));
  });
});

// The page's record, the launcher source and the function that writes it as JSON
// (and the object it fills, where it writes more than one).
const written: [string, string, string, string?][] = [
  ["Status", "app/status.cpp", "to_json(const Status&"],
  ["InstallInfo", "game_install/install.cpp", "to_json(const InstallInfo&"],
  ["SaveInfo", "saves/slots.cpp", "to_json(const SaveInfo&"],
  ["CheckItem", "prepare/prereqs.cpp", "to_json(const CheckItem&"],
  ["Prereqs", "prepare/prereqs.cpp", "to_json(const Prereqs&"],
  ["GameLanguages", "prepare/languages.cpp", "to_json(const GameLanguages&"],
  ["DetectedCopy", "prepare/detect.cpp", "to_json(const DetectedCopy&"],
  ["PlayStarted", "game/play.cpp", "to_json(const PlayStarted&"],
  ["LogPaths", "game/game_log.cpp", "Json log_paths("],
  ["GameLog", "game/game_log.cpp", "to_json(const GameLog&"],
  ["Bindings", "input_map/bindings_json.cpp", "to_json(const Bindings&"],
  ["InputMapView", "input_map/controls_file.cpp", "Json get_input_map("],
  ["ModPack", "mods/packs.cpp", "to_json(const ModPack&"],
  ["ModsInfo", "mods/packs.cpp", "to_json(const ModsInfo&"],
  ["ShaderCacheInfo", "mods/shader_cache.cpp", "to_json(const ShaderCacheInfo&"],
  ["Outputs", "outputs/outputs.cpp", "to_json(const Outputs&"],
  ["Trophy", "trophies/list.cpp", "to_json(const Trophy&"],
  ["TrophyList", "trophies/list.cpp", "to_json(const TrophyList&"],
  ["Slot", "saves/slots.cpp", "to_json(const Slot&"],
  ["BackupMeta", "saves/backup.cpp", "to_json(const BackupMeta&"],
  ["SavesOverview", "saves/overview.cpp", "Json saves_overview("],
  ["SavesReport", "saves/report.cpp", "to_json(const Report&"],
  ["SteamStatus", "steam/library.cpp", "to_json(const SteamStatus&"],
  ["SteamAdded", "steam/library.cpp", "to_json(const SteamAdded&"],
  ["Issue", "report/triage.cpp", "to_json(const Triage&", "item"],
  ["Triage", "report/triage.cpp", "to_json(const Triage&"],
  ["ReportInfo", "report/info.cpp", "to_json(const Info&"],
  ["UpdateInfo", "update/check.cpp", "to_json(const UpdateInfo&"],
  ["UpdateProgress", "update/install.cpp", "to_json(const Progress&"],
];

// The page's argument records, the header and the struct the launcher reads them into.
const read: [string, string, string][] = [
  ["RebuildRequest", "prepare/rebuild.h", "RebuildRequest"],
  ["FileFilter", "shell/wx/dialog_options.h", "FileFilter"],
  ["OpenOptions", "shell/wx/dialog_options.h", "OpenOptions"],
  ["SaveOptions", "shell/wx/dialog_options.h", "SaveOptions"],
  ["MessageOptions", "shell/wx/dialog_options.h", "MessageOptions"],
];

describe("every record that crosses the bridge", () => {
  it.each(written)("%s has the keys %s writes, in its order", (name, path, head, object) => {
    const keys = written_keys(path, head, object);
    expect(keys.length, `${head} in ${path}`).toBeGreaterThan(0);
    expect(page_members(name)).toEqual(keys);
  });

  it.each(read)("%s has the members of %s's %s, in their order", (name, path, struct) => {
    expect(page_members(name)).toEqual(struct_members(path, struct));
  });

  it("leaves none out", () => {
    const declared = [...page_source.matchAll(/^export interface (\w+)/gm)].map((m) => m[1]);
    const compared = ["Settings", ...written.map(([name]) => name), ...read.map(([name]) => name)];
    expect(declared.sort()).toEqual(compared.sort());
  });
});
