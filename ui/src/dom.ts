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

/** Sets an element's text; an empty text leaves it empty. */
export function set_text(el: Element, text: string): void {
  el.textContent = text;
}

/** Creates an element with optional class and text. */
export function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  class_name = "",
  text?: string,
): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  if (class_name) el.className = class_name;
  if (text !== undefined) el.textContent = text;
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

/** Enables or disables a control; a settings row (`opt`) holding it fades with it. */
export function set_disabled(control: HTMLInputElement | HTMLSelectElement | HTMLButtonElement, disabled: boolean): void {
  control.disabled = disabled;
  control.closest(".opt")?.classList.toggle("disabled", disabled);
}
