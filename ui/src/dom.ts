// Small DOM helpers. Text always goes in as text, never as markup.

/** The element with this id; a missing one is a fault of the markup. */
export function by_id<T extends HTMLElement = HTMLElement>(id: string): T {
  const el = document.getElementById(id);
  if (!el) throw new Error(`no element #${id}`);
  return el as T;
}

/** Shows the element when the condition holds, else hides it. */
export function show(el: Element, visible: boolean): void {
  el.classList.toggle("hidden", !visible);
}

/** A "/" that starts the next name of a path: not one in a date, a fraction or "//". */
const path_slash = /\/(?=[^\d\s/])/g;

/**
 * Puts a text into an element as text, with a line-break chance after each "/"
 * that starts a name, so a long path wraps between its folders, not inside one.
 */
function put_text(el: Element, text: string): void {
  const pieces: Array<string | Node> = [];
  let from = 0;
  for (const match of text.matchAll(path_slash)) {
    const end = (match.index ?? 0) + 1;
    pieces.push(text.slice(from, end), document.createElement("wbr"));
    from = end;
  }
  if (pieces.length === 0) el.textContent = text;
  else el.replaceChildren(...pieces, text.slice(from));
}

/** Sets an element's text; an empty text leaves it empty. */
export function set_text(el: Element, text: string): void {
  put_text(el, text);
}

/** Creates an element with optional class and text. */
export function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  class_name = "",
  text?: string,
): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  if (class_name) el.className = class_name;
  if (text !== undefined) put_text(el, text);
  return el;
}

/**
 * Fills a progress bar to a fraction from 0 to 1, or empties it while the
 * progress is unknown; the track around it (role "progressbar") carries the
 * value for assistive technology.
 */
export function set_progress(bar: HTMLElement, fraction: number | null): void {
  bar.style.width = fraction === null ? "" : `${(fraction * 100).toFixed(1)}%`;
  const track = bar.closest('[role="progressbar"]');
  if (fraction === null) track?.removeAttribute("aria-valuenow");
  else track?.setAttribute("aria-valuenow", String(Math.round(fraction * 100)));
}

/**
 * Enables or disables a control. A settings row (`opt`) fades with its input or
 * select; a disabled button fades alone, as the row's other controls still work.
 */
export function set_disabled(control: HTMLInputElement | HTMLSelectElement | HTMLButtonElement, disabled: boolean): void {
  control.disabled = disabled;
  if (control instanceof HTMLButtonElement) return;
  control.closest(".opt")?.classList.toggle("disabled", disabled);
}
