// Where a keyboard user's focus goes when a job starts or ends or a link
// switches the view, so that it never falls to the page's body and lands in
// sight. A mouse user's focus is left as the engine leaves it.

/** The focused element when the keyboard gave it the focus, else null. */
export function keyboard_focus(): HTMLElement | null {
  const focused = document.activeElement;
  if (!(focused instanceof HTMLElement) || focused === document.body) return null;
  try {
    return focused.matches(":focus-visible") ? focused : null;
  } catch {
    // Safari 14 knows no :focus-visible; a click focuses no button there, so a focus is the keyboard's.
    return focused;
  }
}

/** The keyboard's focus when it lies inside the element, else null. */
export function keyboard_focus_in(scope: Element): HTMLElement | null {
  const focused = keyboard_focus();
  return focused !== null && scope.contains(focused) ? focused : null;
}

/** Whether an element can hold the focus: in the page, shown and not disabled. */
function can_hold_focus(el: HTMLElement): boolean {
  return el.isConnected && !el.matches(":disabled") && el.getClientRects().length > 0;
}

/**
 * Whether the element shows whole in the window, or, when it is too tall for
 * that (a tab's panel), what shows of it fills at least half the window.
 */
function in_sight(el: HTMLElement): boolean {
  // The window's edges are the main area's: it fills the window's height.
  const box = el.getBoundingClientRect();
  const across = box.left >= 0 && box.right <= window.innerWidth;
  const whole = box.top >= 0 && box.bottom <= window.innerHeight;
  const shown = Math.min(box.bottom, window.innerHeight) - Math.max(box.top, 0);
  return across && (whole || shown >= window.innerHeight / 2);
}

/**
 * Focuses an element, scrolled into view when it is out of sight (a view
 * switch scrolls the page to its top) unless the caller scrolls it there
 * itself; one that is no control (a heading, a panel, a progress bar) becomes
 * focusable without becoming a stop for Tab.
 */
export function land(el: HTMLElement, { scroll = true } = {}): void {
  if (el.tabIndex < 0) el.tabIndex = -1;
  // The page scrolls, not the engine, which would move a panel already in sight; Safari 14 ignores preventScroll.
  el.focus({ preventScroll: true });
  if (scroll && !in_sight(el)) bring_into_sight(el);
}

/** Scrolls an element to the middle of the window, or one taller than the window to its top, where its ring shows whole. */
function bring_into_sight(el: HTMLElement): void {
  const tall = el.getBoundingClientRect().height >= window.innerHeight;
  el.scrollIntoView({ block: tall ? "start" : "center", inline: "nearest" });
}

/**
 * After a change that disabled, hid or removed `held` (the keyboard's focus
 * taken before it), gives the focus to the first of `next` that can hold it.
 * A focus the user has since put elsewhere stays where it is.
 */
export function pass_focus(held: HTMLElement | null, next: ReadonlyArray<HTMLElement | null>): void {
  if (held === null || can_hold_focus(held)) return;
  hand_on(held, next);
}

/** Gives the focus `held` had to the first of `next` that can hold it, unless the user has since put it elsewhere. */
function hand_on(held: HTMLElement, next: ReadonlyArray<HTMLElement | null>): void {
  const now = document.activeElement;
  if (now !== held && now !== document.body && now !== null) return;
  const to = next.find((el): el is HTMLElement => el !== null && can_hold_focus(el));
  if (to) land(to);
}

/** Names a control of a list the page draws anew, so that its redrawn copy can take its focus back. */
export function name_control(el: HTMLElement, name: string): void {
  el.dataset.focusName = name;
}

/** The control the page shows under a name given by `name_control`, else null. */
export function named_control(name: string): HTMLElement | null {
  for (const el of document.querySelectorAll<HTMLElement>("[data-focus-name]")) {
    if (el.dataset.focusName === name) return el;
  }
  return null;
}

/** The element itself while it is in the page, else its redrawn copy. */
function current(el: HTMLElement): HTMLElement | null {
  if (el.isConnected) return el;
  const name = el.dataset.focusName;
  return name === undefined ? null : named_control(name);
}

/**
 * Runs the command of `from`, a control the page disables, hides or draws anew
 * while the command runs. When the keyboard had put the focus on it, the focus
 * goes back to it, or to its redrawn copy, when the command ends, else to the
 * first of `next()` that can hold it; a focus the user has since put elsewhere
 * stays where it is.
 */
export async function keep_focus(
  from: HTMLElement,
  command: () => unknown,
  next: () => ReadonlyArray<HTMLElement | null> = () => [],
): Promise<void> {
  const held = keyboard_focus() === from ? from : null;
  try {
    await command();
  } finally {
    if (held !== null) hand_on(held, [current(held), ...next()]);
  }
}

/**
 * Runs a view switch started from `from`; a keyboard focus on it follows to the
 * place `to` names, landing as `land` does.
 */
export function follow(
  from: HTMLElement,
  open: () => void,
  to: () => HTMLElement | null,
  landing: { scroll?: boolean } = {},
): void {
  const by_keyboard = keyboard_focus() === from;
  open();
  const place = by_keyboard ? to() : null;
  if (place) land(place, landing);
}
