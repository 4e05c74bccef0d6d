// The controls editor's tables: the pad's controls and their default layout,
// the names of keys, mouse buttons and controller buttons, and the rules that
// overlay the controls file on the defaults and move an input between rows.
// Pure, so unit tests reach them without a page.
import type { Bindings, Device } from "./records";

export const devices: readonly Device[] = ["keyboard", "mouseButtons", "controller"];

export interface PadControl {
  name: string;
  /** A fixed label, or the text key of a d-pad or stick row with its arrow. */
  label: string | { key: string; arrow: string };
  keyboard: string[];
  mouseButtons: string[];
  controller: string[];
}

const row = (
  name: string,
  label: PadControl["label"],
  keyboard: string[],
  mouseButtons: string[],
  controller: string[],
): PadControl => ({ name, label, keyboard, mouseButtons, controller });
const arrows: Record<string, string> = { up: "↑", down: "↓", left: "←", right: "→" };
const dir = (key: string, name: string) => ({ key, arrow: arrows[name.replace(/^(ls|rs)_/, "")] });

export const pad_controls: readonly PadControl[] = [
  row("cross", "✕", ["Space"], [], ["a"]),
  row("circle", "○", ["Q"], [], ["b"]),
  row("square", "□", ["E"], [], ["x"]),
  row("triangle", "△", ["R"], [], ["y"]),
  row("l1", "L1", ["U"], ["Middle", "Button4", "Button5", "Button6", "Button7", "Button8"], ["leftshoulder"]),
  row("r1", "R1", ["O"], ["Left"], ["rightshoulder"]),
  row("l2", "L2", ["Y"], [], ["lefttrigger"]),
  row("r2", "R2", ["P"], ["Right"], ["righttrigger"]),
  row("l3", "L3", ["G"], [], ["leftstick"]),
  row("r3", "R3", ["H"], [], ["rightstick"]),
  row("start", "START", ["Return", "KeypadEnter"], [], ["start"]),
  row("select", "SELECT", ["Tab"], [], ["back"]),
  row("up", dir("controls.dpad", "up"), ["Up"], [], ["dpup"]),
  row("down", dir("controls.dpad", "down"), ["Down"], [], ["dpdown"]),
  row("left", dir("controls.dpad", "left"), ["Left"], [], ["dpleft"]),
  row("right", dir("controls.dpad", "right"), ["Right"], [], ["dpright"]),
  row("ls_up", dir("controls.ls", "ls_up"), ["W"], [], []),
  row("ls_down", dir("controls.ls", "ls_down"), ["S"], [], []),
  row("ls_left", dir("controls.ls", "ls_left"), ["A"], [], []),
  row("ls_right", dir("controls.ls", "ls_right"), ["D"], [], []),
  row("rs_up", dir("controls.rs", "rs_up"), ["I"], [], []),
  row("rs_down", dir("controls.rs", "rs_down"), ["K"], [], []),
  row("rs_left", dir("controls.rs", "rs_left"), ["J"], [], []),
  row("rs_right", dir("controls.rs", "rs_right"), ["L"], [], []),
];

/** The default layout: every control of every device, unbound ones as empty lists. */
export function default_bindings(): Bindings {
  const bindings: Bindings = { keyboard: {}, mouseButtons: {}, controller: {} };
  for (const control of pad_controls) {
    for (const device of devices) bindings[device][control.name] = [...control[device]];
  }
  return bindings;
}

const key_table: Record<string, string> = {
  Space: "Space", Enter: "Return", Tab: "Tab", Backspace: "Backspace", Delete: "ForwardDelete",
  ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right", Home: "Home", End: "End",
  PageUp: "PageUp", PageDown: "PageDown", Insert: "Help", Help: "Help", Minus: "Minus", Equal: "Equal",
  BracketLeft: "LeftBracket", BracketRight: "RightBracket", Backslash: "Backslash", Semicolon: "Semicolon",
  Quote: "Quote", Comma: "Comma", Period: "Period", Slash: "Slash", Backquote: "Grave", IntlBackslash: "Section",
  NumpadEnter: "KeypadEnter", NumpadAdd: "KeypadPlus", NumpadSubtract: "KeypadMinus",
  NumpadMultiply: "KeypadMultiply", NumpadDivide: "KeypadDivide", NumpadDecimal: "KeypadDecimal",
  NumpadEqual: "KeypadEquals", NumLock: "KeypadClear", ShiftLeft: "Shift", ShiftRight: "RightShift",
  ControlLeft: "Control", ControlRight: "RightControl", AltLeft: "Option", AltRight: "RightOption",
};

/** The controls file's name of a physical key code, or null for a key that cannot be bound. */
export function key_name(code: string): string | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  m = /^F([0-9]{1,2})$/.exec(code);
  if (m) {
    const n = Number(m[1]);
    return n >= 1 && n <= 20 ? code : null;
  }
  m = /^Numpad([0-9])$/.exec(code);
  if (m) return `Keypad${m[1]}`;
  return Object.prototype.hasOwnProperty.call(key_table, code) ? key_table[code] : null;
}

const mouse_by_button = ["Left", "Middle", "Right", "Button4", "Button5"];

/** The mouse name of a browser button number, or null for one that is ignored. */
export function mouse_name(button: number): string | null {
  return mouse_by_button[button] ?? null;
}

/** Controller button names by their index in the standard gamepad mapping. */
export const pad_buttons: readonly string[] = [
  "a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "back", "start",
  "leftstick", "rightstick", "dpup", "dpdown", "dpleft", "dpright", "guide", "touchpad",
];

/** The controller names that can be picked without a controller, with their labels. */
export const pad_pick_list: ReadonlyArray<readonly [name: string, label: string]> = [
  ["a", "✕ / A"], ["b", "○ / B"], ["x", "□ / X"], ["y", "△ / Y"],
  ["leftshoulder", "L1 / LB"], ["rightshoulder", "R1 / RB"], ["lefttrigger", "L2 / LT"], ["righttrigger", "R2 / RT"],
  ["leftstick", "L3 / LS"], ["rightstick", "R3 / RS"], ["back", "Create, Share / View"], ["start", "Options / Menu"],
  ["guide", "PS / Xbox"], ["touchpad", "Touchpad"], ["misc1", "Mic / Share (Xbox)"],
  ["dpup", "D-pad ↑"], ["dpdown", "D-pad ↓"], ["dpleft", "D-pad ←"], ["dpright", "D-pad →"],
  ["paddle1", "Paddle 1"], ["paddle2", "Paddle 2"], ["paddle3", "Paddle 3"], ["paddle4", "Paddle 4"],
];

const mouse_names = ["Left", "Middle", "Right", "Button4", "Button5", "Button6", "Button7", "Button8", "WheelUp", "WheelDown"];

/** Every name the editor gives a key: the letters, digits, F1 to F20, the keypad's digits and the table's names. */
function all_key_names(): string[] {
  const names = Object.values(key_table);
  for (let i = 0; i < 26; i += 1) names.push(String.fromCharCode(65 + i));
  for (let i = 0; i <= 9; i += 1) names.push(String(i), `Keypad${i}`);
  for (let i = 1; i <= 20; i += 1) names.push(`F${i}`);
  return names;
}

const by_lower_case = (...lists: ReadonlyArray<readonly string[]>): ReadonlyMap<string, string> =>
  new Map(lists.flat().map((name) => [name.toLowerCase(), name]));

// Each device's names on their own: the keyboard's A is not the controller's a.
const known_names: Record<Device, ReadonlyMap<string, string>> = {
  keyboard: by_lower_case(pad_controls.flatMap((control) => control.keyboard), all_key_names()),
  mouseButtons: by_lower_case(mouse_names),
  controller: by_lower_case(pad_pick_list.map(([name]) => name), pad_buttons),
};

/** An input name of a device from the file in the letter case the editor knows it by; unknown names stay as written. */
export function known_case(device: Device, name: string): string {
  return known_names[device].get(name.toLowerCase()) ?? name;
}

/** The defaults overlaid with the file's bindings; controls the file does not name keep their defaults. */
export function overlay(file: Partial<Record<Device, Record<string, unknown>>> | null | undefined): Bindings {
  const bindings = default_bindings();
  for (const device of devices) {
    const section = file?.[device];
    if (!section || typeof section !== "object") continue;
    for (const [control, inputs] of Object.entries(section)) {
      if (!Array.isArray(inputs)) continue;
      bindings[device][control] = inputs.filter((i): i is string => typeof i === "string").map((input) => known_case(device, input));
    }
  }
  return bindings;
}

/**
 * Binds one input to a control: the control holds the input alone, and every
 * other control of the device loses it. Answers the controls it moved from.
 */
export function bind_input(bindings: Bindings, device: Device, control: string, input: string): string[] {
  const moved_from: string[] = [];
  for (const [other, inputs] of Object.entries(bindings[device])) {
    if (other === control || !inputs.includes(input)) continue;
    bindings[device][other] = inputs.filter((i) => i !== input);
    moved_from.push(other);
  }
  bindings[device][control] = [input];
  return moved_from;
}
