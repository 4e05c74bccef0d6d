// Controls editor: the bindings table, capture from the keyboard, the mouse
// and a gamepad, the test highlight, and the controls file.
import { invoke, error_text, fire } from "../bridge";
import { by_id, element, set_text } from "../dom";
import { lookup, message_text, page_language, page_text, show_message, table_text, type Message } from "../i18n";
import {
  bind_input,
  default_bindings,
  devices,
  key_name,
  mouse_name,
  overlay,
  pad_buttons,
  pad_controls,
  pad_pick_list,
  type PadControl,
} from "../controls_layout";
import type { Bindings, Device } from "../records";
import { show_saved } from "./autosave";

interface Capture {
  device: Device;
  control: string;
  /** Controller buttons held when the capture began and not released since. */
  already_pressed: Set<string>;
}

let bindings: Bindings = default_bindings();
let path = "";
let capture: Capture | null = null;
const held_keys = new Set<string>();
const held_mouse = new Set<string>();
let held_pad: string[] = [];
let polling = false;
/** A mouse button bound by its press: its click must not reach the table. */
let swallow_click = false;
/** The latest mouse press or key press, which may have moved the focus. */
let latest_input: MouseEvent | KeyboardEvent | null = null;
/**
 * Return, Keypad Enter and Space on the focused control are keys to test, not
 * a press: it got the focus from a mouse press (or the page moved it from one
 * that did), or it is the cell a binding has just ended the capture of.
 */
let test_keys_on_focus = false;

const capture_texts: Record<Device, string> = {
  keyboard: "controls.pressKey",
  mouseButtons: "controls.pressMouse",
  controller: "controls.pressPad",
};

function view_shown(): boolean {
  return by_id("view-controls").classList.contains("active");
}

function message(text: Message): void {
  show_message(by_id("controls-msg"), text);
  keep_focus_above_message();
}

function control_label(control: PadControl): Message {
  return typeof control.label === "string" ? control.label : [table_text(control.label.key), ` ${control.label.arrow}`];
}

function row_label(control: PadControl): string {
  return message_text(control_label(control));
}

function label_of(name: string): Message {
  const control = pad_controls.find((c) => c.name === name);
  return control ? control_label(control) : name;
}

/** Row labels joined with ", ". */
function label_list(names: string[]): Message {
  return names.map((name, i) => (i === 0 ? label_of(name) : [", ", label_of(name)]));
}

const key_arrows: Record<string, string> = { Up: "↑", Down: "↓", Left: "←", Right: "→" };

/** An input's name, in the page language where it has a text. */
function input_name(device: Device, input: string): Message {
  if (device === "controller") return pad_pick_list.find(([name]) => name === input)?.[1] ?? input;
  if (device === "mouseButtons") {
    const key = `controls.mouse.${input}`;
    return lookup(page_language(), key) === key ? input : table_text(key);
  }
  return key_arrows[input] ?? input;
}

/** How an input shows in its column. */
function shown_name(device: Device, input: string): string {
  return message_text(input_name(device, input));
}

/** `get_input_map` on opening the view: the file over the defaults, then the table. */
export async function fetch_input_map(): Promise<void> {
  try {
    const view = await invoke("get_input_map");
    bindings = overlay(view?.bindings);
    path = view?.path ?? "";
  } catch (e) {
    message(error_text(e));
  }
  set_text(by_id("controls-path"), path);
  draw_controls();
  start_poll();
}

async function save(): Promise<void> {
  try {
    const saved = await invoke("save_input_map", { bindings });
    if (typeof saved === "string" && saved) path = saved;
    set_text(by_id("controls-path"), path);
    show_saved();
  } catch (e) {
    message(error_text(e));
  }
}

function start_capture(device: Device, control: string): void {
  capture = { device, control, already_pressed: new Set(pressed_pad_buttons()) };
  message(table_text("controls.captureHint"));
  draw_controls();
}

function end_capture(): void {
  capture = null;
  draw_controls();
}

function bind(device: Device, control: string, input: string): void {
  const moved_from = bind_input(bindings, device, control, input);
  message(
    moved_from.length > 0
      ? table_text("controls.moved", { input: input_name(device, input), from: label_list(moved_from) })
      : "",
  );
  end_capture();
  // The keys that follow a binding test it: on the cell, which keeps the focus,
  // Return, Keypad Enter and Space start no new capture until Tab moves the focus.
  if (document.activeElement === bind_button(device, control)) test_keys_on_focus = true;
  void save();
}

/** The bind button of a cell of the table as drawn now. */
function bind_button(device: string, control: string): HTMLElement | null {
  return by_id("controls-body").querySelector<HTMLElement>(`tr[data-control="${control}"] td[data-device="${device}"] .bind`);
}

function bind_cell(control: string, device: Device): HTMLTableCellElement {
  const cell = element("td");
  cell.dataset.device = device;
  const inputs = bindings[device][control] ?? [];
  const capturing = capture?.device === device && capture.control === control;
  const button = element("button", capturing ? "bind capturing" : "bind");
  button.textContent = capturing
    ? page_text(capture_texts[device])
    : inputs.length > 0
      ? inputs.map((i) => shown_name(device, i)).join(" / ")
      : "—";
  button.title = inputs.join(", ");
  button.addEventListener("click", (e) => {
    e.stopPropagation();
    if (!capturing) start_capture(device, control);
  });
  cell.append(button);

  if (capturing && device === "controller") {
    cell.className = "picking";
    const pick = element("select", "pad-pick");
    pick.title = page_text("controls.pickPad");
    const first = element("option", "", page_text("controls.pickPad"));
    first.value = "";
    pick.append(first);
    for (const [name, label] of pad_pick_list) {
      const o = element("option", "", label);
      o.value = name;
      pick.append(o);
    }
    pick.addEventListener("click", (e) => e.stopPropagation());
    // A key on the closed list steps to the next entry and fires `change` at
    // once, within its own press: only Return, or a pick from the open list,
    // binds.
    let stepping = false;
    pick.addEventListener("keydown", (e) => {
      if (e.code === "Enter" || e.code === "NumpadEnter") {
        e.preventDefault();
        if (pick.value) bind(device, control, pick.value);
        return;
      }
      stepping = true;
      setTimeout(() => (stepping = false));
    });
    pick.addEventListener("change", () => {
      if (pick.value && !stepping) bind(device, control, pick.value);
    });
    cell.append(pick);
  }
  if (inputs.length > 0 && !capturing) {
    const unbind = element("button", "unbind", "×");
    unbind.title = page_text("controls.unbind");
    unbind.addEventListener("click", (e) => {
      e.stopPropagation();
      bindings[device][control] = [];
      message("");
      draw_controls();
      void save();
    });
    cell.append(unbind);
  }
  return cell;
}

/** Draws the bindings table in the page language; a capture under way stays, and so does the focus of a cell. */
export function draw_controls(): void {
  const body = by_id("controls-body");
  const focused = document.activeElement;
  const in_table = focused instanceof HTMLElement && body.contains(focused);
  const focused_control = in_table ? focused.closest("tr")?.dataset.control : undefined;
  const focused_device = in_table ? focused.closest("td")?.dataset.device : undefined;
  body.closest("table")?.classList.toggle("pad-capture", capture?.device === "controller");
  body.replaceChildren(
    ...pad_controls.map((control) => {
      const tr = element("tr");
      tr.dataset.control = control.name;
      tr.append(element("th", "", row_label(control)));
      for (const device of devices) tr.append(bind_cell(control.name, device));
      return tr;
    }),
  );
  if (focused_control && focused_device) bind_button(focused_device, focused_control)?.focus();
  apply_highlight();
}

function apply_highlight(): void {
  for (const tr of by_id("controls-body").querySelectorAll<HTMLElement>("tr")) {
    const control = tr.dataset.control ?? "";
    const held =
      (bindings.keyboard[control] ?? []).some((i) => held_keys.has(i)) ||
      (bindings.mouseButtons[control] ?? []).some((i) => held_mouse.has(i)) ||
      (bindings.controller[control] ?? []).some((i) => held_pad.includes(i));
    tr.classList.toggle("held", held);
  }
}

function first_gamepad(): Gamepad | null {
  if (typeof navigator.getGamepads !== "function") return null;
  for (const pad of navigator.getGamepads()) if (pad) return pad;
  return null;
}

/** Names of the first gamepad's pressed buttons, in index order. */
function pressed_pad_buttons(): string[] {
  const pad = first_gamepad();
  if (!pad) return [];
  const names: string[] = [];
  pad.buttons.forEach((b, i) => {
    if ((b.pressed || b.value > 0.5) && i < pad_buttons.length) names.push(pad_buttons[i]);
  });
  return names;
}

function start_poll(): void {
  if (polling || !view_shown()) return;
  polling = true;
  requestAnimationFrame(poll);
}

function poll(): void {
  if (!view_shown()) {
    polling = false;
    return;
  }
  const pressed = pressed_pad_buttons();
  if (capture?.device === "controller") {
    const already = capture.already_pressed;
    const fresh = pressed.find((name) => !already.has(name));
    if (fresh) bind("controller", capture.control, fresh);
    else for (const name of [...already]) if (!pressed.includes(name)) already.delete(name);
  }
  if (pressed.join(",") !== held_pad.join(",")) {
    held_pad = pressed;
    apply_highlight();
  }
  requestAnimationFrame(poll);
}

/** Room left between a focused control and the message line below it. */
const message_gap_px = 8;

/**
 * Scrolls the focused control of the bindings section out from under the
 * message line, which sticks to the window's bottom over the table: when the
 * control takes the focus and when a message comes up.
 */
function keep_focus_above_message(): void {
  // The browser scrolls to a new focus after its focus event: look once it has.
  requestAnimationFrame(() => {
    const focused = document.activeElement;
    const line = by_id("controls-msg");
    if (!(focused instanceof HTMLElement) || !in_bindings_section(focused) || line.getClientRects().length === 0) return;
    const box = focused.getBoundingClientRect();
    const under = line.getBoundingClientRect();
    if (box.top < under.bottom && box.bottom + message_gap_px > under.top) {
      by_id("main").scrollTop += box.bottom + message_gap_px - under.top;
    }
  });
}

function in_bindings_section(target: EventTarget | null): boolean {
  return target instanceof Node && by_id("controls-test").contains(target);
}

/**
 * Where the new focus came from: a mouse press focuses what it presses and Tab
 * the next control, unless their default action was stopped. Any other focus
 * is one the page moved itself (the redraw after a binding key or press), and
 * it keeps the origin of the focus it replaces.
 */
function note_focus_origin(): void {
  const input = latest_input;
  if (!input || input.defaultPrevented) return;
  if (input instanceof MouseEvent) test_keys_on_focus = true;
  else if (input.code === "Tab") test_keys_on_focus = false;
}

/** The keys the browser takes for a press of a focused button or link. */
const press_keys = ["Return", "KeypadEnter", "Space"];

/**
 * Return, Keypad Enter and Space press a button or link the keyboard moved to.
 * On one a click focused, or a cell just bound, they stay keys to test, so
 * testing them never clicks it again.
 */
function pressed_by_key(name: string, target: EventTarget | null): boolean {
  const control = target instanceof HTMLButtonElement || target instanceof HTMLAnchorElement;
  return press_keys.includes(name) && control && !test_keys_on_focus;
}

/** During a controller capture, Tab reaches the pick list and the pick list takes its keys. */
function left_to_pick_list(e: KeyboardEvent): boolean {
  const on_pick_list = e.target instanceof Element && e.target.matches(".pad-pick");
  return capture?.device === "controller" && (e.code === "Tab" || on_pick_list);
}

function on_key_down(e: KeyboardEvent): void {
  // The click a key makes is not the one of a bound mouse press (a middle or right press makes none).
  swallow_click = false;
  if (!view_shown() || e.metaKey) return;
  const name = key_name(e.code);
  if (capture) {
    if (e.code !== "Escape" && left_to_pick_list(e)) return;
    e.preventDefault();
    if (e.code === "Escape") {
      end_capture();
      message("");
      return;
    }
    // A held key repeats: only a fresh press binds (not the Return that started the capture).
    if (capture.device !== "keyboard" || e.repeat) return;
    if (!name) {
      message(table_text("controls.notBindable", { key: e.code }));
      return;
    }
    bind("keyboard", capture.control, name);
    return;
  }
  const target = e.target;
  if (!name || target instanceof HTMLInputElement || target instanceof HTMLSelectElement) return;
  if ([...press_keys, "Up", "Down"].includes(name) && !pressed_by_key(name, target)) e.preventDefault();
  held_keys.add(name);
  apply_highlight();
}

function on_key_up(e: KeyboardEvent): void {
  const name = key_name(e.code);
  if (name && held_keys.delete(name)) apply_highlight();
}

function on_mouse_down(e: MouseEvent): void {
  if (!view_shown()) return;
  swallow_click = false;
  const name = mouse_name(e.button);
  if (!name) return;
  if (capture?.device === "mouseButtons") {
    e.stopPropagation();
    e.preventDefault();
    swallow_click = true;
    bind("mouseButtons", capture.control, name);
    return;
  }
  if (in_bindings_section(e.target)) {
    held_mouse.add(name);
    apply_highlight();
  }
}

function on_mouse_up(e: MouseEvent): void {
  const name = mouse_name(e.button);
  if (name && held_mouse.delete(name)) apply_highlight();
}

function on_wheel(e: WheelEvent): void {
  if (!view_shown() || capture?.device !== "mouseButtons" || e.deltaY === 0) return;
  e.preventDefault();
  e.stopPropagation();
  bind("mouseButtons", capture.control, e.deltaY < 0 ? "WheelUp" : "WheelDown");
}

function on_click(e: MouseEvent): void {
  if (!capture || capture.device === "mouseButtons") return;
  if (e.target instanceof Element && e.target.closest(".pad-pick")) return;
  end_capture();
  message("");
}

/** Registers the editor's buttons and window listeners (once, at start-up). */
export function wire_controls_editor(): void {
  by_id("controls-open").addEventListener("click", async () => {
    if (!path) return;
    await save();
    fire("reveal", { path });
  });
  by_id("controls-reset").addEventListener("click", () => {
    bindings = default_bindings();
    message(table_text("controls.resetDone"));
    end_capture();
    void save();
  });

  window.addEventListener("mousedown", (e) => (latest_input = e), true);
  window.addEventListener("keydown", (e) => (latest_input = e), true);
  window.addEventListener("focusin", note_focus_origin);
  by_id("controls-test").addEventListener("focusin", keep_focus_above_message);
  window.addEventListener("keydown", on_key_down, true);
  window.addEventListener("keyup", on_key_up, true);
  window.addEventListener("blur", () => {
    held_keys.clear();
    held_mouse.clear();
    apply_highlight();
  });
  window.addEventListener("mousedown", on_mouse_down, true);
  window.addEventListener("mouseup", on_mouse_up, true);
  window.addEventListener(
    "click",
    (e) => {
      if (!swallow_click) return;
      swallow_click = false;
      e.stopPropagation();
      e.preventDefault();
    },
    true,
  );
  window.addEventListener(
    "contextmenu",
    (e) => {
      if (view_shown() && (capture?.device === "mouseButtons" || in_bindings_section(e.target))) e.preventDefault();
    },
    true,
  );
  window.addEventListener("wheel", on_wheel, { capture: true, passive: false });
  window.addEventListener("click", on_click);
  window.addEventListener("gamepadconnected", () => start_poll());
}
