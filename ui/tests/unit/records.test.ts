// The page's records mirror the launcher's: the same keys in the same order,
// the same member types and, for the settings, the same defaults.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { default_settings, settings_from, type InstallInfo, type SaveInfo, type Status } from "../../src/records";

const source = (path: string) => readFileSync(new URL(`../../../src/${path}`, import.meta.url), "utf8");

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
    ["prepare/install.h", "InstallInfo", install_keys],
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
