// Where a keyboard user's focus goes when a job starts or ends or a link
// switches the view, so that it never falls to the page's body. A mouse
// user's focus is left as the engine leaves it.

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
 * Focuses an element; one that is no control (a heading, a panel, a progress
 * bar) becomes focusable without becoming a stop for Tab.
 */
export function land(el: HTMLElement): void {
  if (el.tabIndex < 0) el.tabIndex = -1;
  // Safari 14 ignores preventScroll and scrolls the element into view, where it already is.
  el.focus({ preventScroll: true });
}

/**
 * After a change that disabled, hid or removed `held` (the keyboard's focus
 * taken before it), gives the focus to the first of `next` that can hold it.
 * A focus the user has since put elsewhere stays where it is.
 */
export function pass_focus(held: HTMLElement | null, next: ReadonlyArray<HTMLElement | null>): void {
  if (held === null || can_hold_focus(held)) return;
  const now = document.activeElement;
  if (now !== held && now !== document.body && now !== null) return;
  const to = next.find((el): el is HTMLElement => el !== null && can_hold_focus(el));
  if (to) land(to);
}

/** Runs a view switch started from `from`; a keyboard focus on it follows to the place `to` names. */
export function follow(from: HTMLElement, open: () => void, to: () => HTMLElement | null): void {
  const by_keyboard = keyboard_focus() === from;
  open();
  const place = by_keyboard ? to() : null;
  if (place) land(place);
}
