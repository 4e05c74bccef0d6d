import { describe, expect, it } from "vitest";
import { bind_input, default_bindings, key_name, known_case, mouse_name, overlay, pad_controls } from "../../src/controls_layout";

describe("key names", () => {
  it.each([
    ["KeyW", "W"], ["Digit0", "0"], ["F1", "F1"], ["F20", "F20"], ["F21", null], ["F0", null], ["Numpad5", "Keypad5"],
    ["Enter", "Return"], ["Delete", "ForwardDelete"], ["Insert", "Help"], ["Backquote", "Grave"],
    ["IntlBackslash", "Section"], ["NumpadEqual", "KeypadEquals"], ["NumLock", "KeypadClear"], ["AltRight", "RightOption"],
    ["Escape", null], ["CapsLock", null], ["MetaLeft", null], ["Keya", null], ["toString", null], ["", null],
  ])("%s gives %s", (code, name) => {
    expect(key_name(code)).toBe(name);
  });

  it("mouse buttons by number", () => {
    expect([0, 1, 2, 3, 4, 5, -1].map(mouse_name)).toEqual(["Left", "Middle", "Right", "Button4", "Button5", null, null]);
  });
});

describe("the default layout and the file", () => {
  it("has 24 controls, each with a list for every device", () => {
    const layout = default_bindings();
    expect(pad_controls).toHaveLength(24);
    for (const device of ["keyboard", "mouseButtons", "controller"] as const) expect(Object.keys(layout[device])).toHaveLength(24);
    expect(layout.mouseButtons.l1).toEqual(["Middle", "Button4", "Button5", "Button6", "Button7", "Button8"]);
    expect(layout.controller.ls_up).toEqual([]);
  });

  it("overlays the file's lists on the defaults in the editor's letter case", () => {
    const bindings = overlay({ keyboard: { cross: ["space", "KEYPADENTER"], zoom: ["Joystick1"] }, controller: { l1: ["LeftShoulder", "PADDLE2"] } });
    expect(bindings.keyboard.cross).toEqual(["Space", "KeypadEnter"]);
    expect(bindings.keyboard.zoom).toEqual(["Joystick1"]);
    expect(bindings.keyboard.circle).toEqual(["Q"]);
    expect(bindings.controller.l1).toEqual(["leftshoulder", "paddle2"]);
    expect(known_case("mouseButtons", "wheeldown")).toBe("WheelDown");
    expect(known_case("mouseButtons", "button8")).toBe("Button8");
  });

  // Each device's names are looked up among its own: the keyboard's Y is not the controller's y.
  it.each([
    ["keyboard", "y", "Y"], ["keyboard", "a", "A"], ["keyboard", "x", "X"], ["keyboard", "b", "B"], ["keyboard", "c", "C"],
    ["keyboard", "left", "Left"], ["keyboard", "f20", "F20"], ["keyboard", "keypad5", "Keypad5"], ["keyboard", "grave", "Grave"],
    ["keyboard", "keypadenter", "KeypadEnter"], ["keyboard", "leftshoulder", "leftshoulder"], ["keyboard", "wheelup", "wheelup"],
    ["mouseButtons", "left", "Left"], ["mouseButtons", "a", "a"], ["mouseButtons", "space", "space"],
    ["controller", "Y", "y"], ["controller", "A", "a"], ["controller", "DPUP", "dpup"], ["controller", "Misc1", "misc1"],
    ["controller", "Left", "Left"], ["controller", "Space", "Space"],
  ] as const)("%s name %s reads as %s", (device, name, known) => {
    expect(known_case(device, name)).toBe(known);
    expect(overlay({ [device]: { l2: [name] } })[device].l2).toEqual([known]);
  });

  it("survives a file answer of the wrong shape", () => {
    expect(overlay(null)).toEqual(default_bindings());
    expect(overlay({ keyboard: { cross: "Space" as unknown as string[] } }).keyboard.cross).toEqual(["Space"]);
  });
});

describe("binding an input", () => {
  it("moves it from every other control of the device and leaves it alone on the target", () => {
    const b = default_bindings();
    b.keyboard.cross = ["Space", "Z"];
    expect(bind_input(b, "keyboard", "cross", "Q")).toEqual(["circle"]);
    expect(b.keyboard.cross).toEqual(["Q"]);
    expect(b.keyboard.circle).toEqual([]);
    expect(b.mouseButtons.cross).toEqual([]);

    expect(bind_input(b, "mouseButtons", "r1", "Middle")).toEqual(["l1"]);
    expect(b.mouseButtons.l1).toEqual(["Button4", "Button5", "Button6", "Button7", "Button8"]);
    expect(bind_input(b, "mouseButtons", "r1", "Middle")).toEqual([]);
  });
});
