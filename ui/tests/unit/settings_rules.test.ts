import { describe, expect, it } from "vitest";
import { default_settings, settings_from } from "../../src/records";
import { matching_preset, restore_defaults, restored_keys, sliders, toggle_patch } from "../../src/settings_rules";

const shown = (id: string, value: number) => sliders.find((s) => s.id === id)!.display(value);

describe("slider display forms", () => {
  it.each([
    ["contrast", 1.0, { key: "settings.normal" }],
    ["contrast", 1.004, { key: "settings.normal" }],
    ["contrast", 1.05, { text: "105%" }],
    ["contrast", 0.5, { text: "50%" }],
    ["vibrance", 0, { key: "settings.off" }],
    ["vibrance", -0.25, { text: "-25%" }],
    ["clarity", 0.25, { text: "+25%" }],
    ["shadows", 0.004, { key: "settings.off" }],
    ["sharpen", 0, { key: "settings.off" }],
    ["sharpen", 0.35, { text: "35%" }],
    ["lut-strength", 0, { text: "0%" }],
    ["gamma", 1, { text: "1.00" }],
    ["mouse-sens", 0.35, { text: "0.35×" }],
    ["mouse-dz", 30, { text: "30" }],
    ["audio-volume", 37, { text: "37%" }],
    ["rumble-strength", 200, { text: "200%" }],
  ])("%s at %s", (id, value, expected) => {
    expect(shown(id, value)).toEqual(expected);
  });
});

describe("preset matching", () => {
  const base = { aniso: 4, aa: "fxaa", upscale: "", sharpen: 0.2 };
  it.each([
    [base, "balanced"],
    [{ ...base, sharpen: 0.204 }, "balanced"],
    [{ ...base, sharpen: 0.25 }, "custom"],
    [{ ...base, upscale: "metalfx" }, "custom"],
    [{ aniso: 0, aa: "", upscale: "", sharpen: 0 }, "performance"],
    [{ aniso: 16, aa: "smaa", upscale: "metalfx", sharpen: 0.35 }, "quality"],
  ])("%o is %s", (values, name) => {
    expect(matching_preset(values)).toBe(name);
  });
});

describe("restore defaults", () => {
  it("resets exactly the 52 keys and keeps the language, folders, copy paths, keep count and update check", () => {
    expect(new Set(restored_keys).size).toBe(52);
    const kept = ["uiLang", "installDir", "gamePaths", "saveBackupsKeep", "autoUpdateCheck"];
    expect([...restored_keys, ...kept].sort()).toEqual(Object.keys(default_settings).sort());

    const changed = settings_from({
      uiLang: "en", installDir: "/x", gamePaths: ["/g"], saveBackupsKeep: 2, autoUpdateCheck: false,
      mods: ["hd"], patches: ["Skip Intro"], extraEnv: "A=1", gyro: 60, gameLang: "ja", lutPath: "/l.png",
    });
    restore_defaults(changed);
    expect(changed).toEqual({ ...default_settings, uiLang: "en", installDir: "/x", gamePaths: ["/g"], saveBackupsKeep: 2, autoUpdateCheck: false });
    changed.mods.push("x");
    expect(default_settings.mods).toEqual([]);
  });
});

describe("patch switches", () => {
  it.each([
    [["Skip Intro"], "Extended FOV", true, ["Skip Intro", "Extended FOV"]],
    [["Extended FOV", "Skip Intro"], "Extended FOV", true, ["Extended FOV", "Skip Intro"]],
    [["Skip Intro", "Skip Intro", "Extended FOV"], "Skip Intro", false, ["Extended FOV"]],
    [["A", "A"], "Skip Intro", false, ["A"]],
  ])("%o with %s %s gives %o", (list, name, on, expected) => {
    expect(toggle_patch(list, name, on)).toEqual(expected);
  });
});
