// The settings screens' fixed rules: the slider display forms, the graphics
// presets and the keys that "Restore defaults" resets. Pure, so unit tests
// can reach them without a page.
import { default_settings, type Settings } from "./records";

/** A number as a percentage: 0.35 gives "35%". */
export function percent(value: number): string {
  return `${Math.round(value * 100)}%`;
}

/** A percentage with "+" before a positive one: "+25%", "-40%". */
export function signed_percent(value: number): string {
  const text = percent(value);
  return Math.round(value * 100) > 0 ? `+${text}` : text;
}

/** How a slider's output shows its value: a text, or a text key ("settings.off", "settings.normal"). */
export type SliderDisplay = (value: number) => { text: string } | { key: string };

const off_unless_above_zero: SliderDisplay = (v) => (v > 0 ? { text: percent(v) } : { key: "settings.off" });
const signed_off: SliderDisplay = (v) => (Math.abs(v) >= 0.005 ? { text: signed_percent(v) } : { key: "settings.off" });

export interface SliderRule {
  id: string;
  key: keyof Settings;
  display: SliderDisplay;
  /** The record holds a whole number (an unsigned integer) for this key. */
  whole?: boolean;
}

export const sliders: readonly SliderRule[] = [
  { id: "sharpen", key: "sharpen", display: off_unless_above_zero },
  { id: "vibrance", key: "vibrance", display: signed_off },
  { id: "clarity", key: "clarity", display: signed_off },
  { id: "shadows", key: "shadows", display: signed_off },
  { id: "midtones", key: "midtones", display: signed_off },
  { id: "highlights", key: "highlights", display: signed_off },
  {
    id: "contrast",
    key: "contrast",
    display: (v) => (Math.abs(v - 1) >= 0.005 ? { text: percent(v) } : { key: "settings.normal" }),
  },
  { id: "vignette", key: "vignette", display: off_unless_above_zero },
  { id: "grain", key: "grain", display: off_unless_above_zero },
  { id: "lut-strength", key: "lutStrength", display: (v) => ({ text: percent(v) }) },
  { id: "gamma", key: "gamma", display: (v) => ({ text: v.toFixed(2) }) },
  { id: "audio-volume", key: "audioVolume", display: (v) => ({ text: `${Math.round(v)}%` }), whole: true },
  { id: "mouse-sens", key: "mouseSens", display: (v) => ({ text: `${v.toFixed(2)}×` }) },
  { id: "mouse-dz", key: "mouseDeadzone", display: (v) => ({ text: String(Math.round(v)) }), whole: true },
  { id: "rumble-strength", key: "rumbleStrength", display: (v) => ({ text: `${Math.round(v)}%` }), whole: true },
];

/** Checkboxes bound to a boolean key. */
export const switches: ReadonlyArray<readonly [id: string, key: keyof Settings]> = [
  ["game-icon", "gameIcon"],
  ["gamma-on", "gammaOverride"],
  ["gpu-light", "gpuLight"],
  ["gpu-ssao", "gpuSsao"],
  ["skip-occ", "skipOcclusionVolumes"],
  ["vsync", "vsync"],
  ["q-vsync", "vsync"],
  ["frame-gen", "frameGen"],
  ["show-fps", "showFps"],
  ["q-fps", "showFps"],
  ["mouse-on", "mouse"],
  ["mouse-invert", "mouseInvertY"],
  ["mouse-invert-x", "mouseInvertX"],
  ["mouse-capture", "mouseCapture"],
  ["rumble-on", "rumble"],
  ["heartbeat", "heartbeat"],
  ["adaptive-triggers", "adaptiveTriggers"],
  ["pad-light-hit", "padLightHit"],
  ["gyro-always", "gyroAlways"],
];

/** Selects whose option value is stored; `number` ones store it as a whole number. */
export const selects: ReadonlyArray<{ id: string; key: keyof Settings; number?: boolean }> = [
  { id: "display", key: "windowMode" },
  { id: "q-display", key: "windowMode" },
  { id: "window-size", key: "windowSize" },
  { id: "res-scale", key: "resScale" },
  { id: "aspect", key: "aspect" },
  { id: "upscale", key: "upscale" },
  { id: "q-upscale", key: "upscale" },
  { id: "aa", key: "aa" },
  { id: "aniso", key: "aniso", number: true },
  { id: "pad-light", key: "padLight" },
  { id: "gyro", key: "gyro", number: true },
  { id: "button-icons", key: "buttonIcons" },
];

/** Which controls are disabled while a rule of the settings holds. */
export const dependents: ReadonlyArray<{ ids: readonly string[]; disabled: (s: Settings) => boolean }> = [
  { ids: ["gpu-ssao"], disabled: (s) => !s.gpuLight },
  { ids: ["gamma"], disabled: (s) => !s.gammaOverride },
  { ids: ["mouse-sens", "mouse-invert", "mouse-invert-x", "mouse-dz", "mouse-capture"], disabled: (s) => !s.mouse },
  { ids: ["rumble-strength", "rumble-test", "heartbeat"], disabled: (s) => !s.rumble },
  { ids: ["pad-light-hit"], disabled: (s) => s.padLight === "off" },
  { ids: ["gyro-always"], disabled: (s) => s.gyro === 0 },
];

export interface Preset {
  name: "performance" | "balanced" | "quality";
  aniso: number;
  aa: string;
  sharpen: number;
  upscale: string;
}

export const presets: readonly Preset[] = [
  { name: "performance", aniso: 0, aa: "", sharpen: 0, upscale: "" },
  { name: "balanced", aniso: 4, aa: "fxaa", sharpen: 0.2, upscale: "" },
  { name: "quality", aniso: 16, aa: "smaa", sharpen: 0.35, upscale: "metalfx" },
];

/** The first preset the settings match, else "custom". */
export function matching_preset(s: Pick<Settings, "aniso" | "aa" | "sharpen" | "upscale">): string {
  const found = presets.find(
    (p) => p.aniso === s.aniso && p.aa === s.aa && p.upscale === s.upscale && Math.abs(p.sharpen - s.sharpen) < 0.005,
  );
  return found ? found.name : "custom";
}

/** Writes a preset's four values into the settings; "custom" or an unknown name changes nothing. */
export function apply_preset(settings: Settings, name: string): void {
  const preset = presets.find((p) => p.name === name);
  if (!preset) return;
  settings.aniso = preset.aniso;
  settings.aa = preset.aa;
  settings.sharpen = preset.sharpen;
  settings.upscale = preset.upscale;
}

/** The 52 keys that "Restore defaults" sets back to the record's defaults. */
export const restored_keys: ReadonlyArray<keyof Settings> = [
  "gpuLight", "gpuSsao", "mouse", "mouseCapture", "vsync", "rumble", "heartbeat", "adaptiveTriggers", "padLightHit",
  "skipOcclusionVolumes", "gammaOverride", "mouseInvertY", "mouseInvertX", "gameIcon", "frameGen", "gyroAlways", "showFps",
  "gamma", "contrast", "lutStrength", "mouseSens",
  "aniso", "sharpen", "vibrance", "vignette", "grain", "shadows", "midtones", "highlights", "clarity", "gyro",
  "mouseDeadzone", "audioVolume", "rumbleStrength", "gameLang", "windowMode", "buttonIcons",
  "voiceLang", "textLang", "aa", "lutPath", "lutPreset", "upscale", "resScale", "aspect", "windowSize", "display",
  "audioDevice", "padLight", "extraEnv", "patches", "mods",
];

/** Sets the restored keys to their defaults; every other key stays. */
export function restore_defaults(settings: Settings): void {
  const target = settings as unknown as Record<string, unknown>;
  const defaults = default_settings as unknown as Record<string, unknown>;
  for (const key of restored_keys) {
    const value = defaults[key];
    target[key] = Array.isArray(value) ? [...value] : value;
  }
}

/** Ticking appends the patch, unticking removes it; the list is kept as a set in its order. */
export function toggle_patch(patches: readonly string[], name: string, on: boolean): string[] {
  const set = [...new Set(patches)];
  if (on) return set.includes(name) ? set : [...set, name];
  return set.filter((p) => p !== name);
}
