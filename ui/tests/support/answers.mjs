// Counts the answers the page has received from the fake bridge, so a test can
// wait until a call's answer has been handled and not only made. The page looks
// the bridge up at every call, so wrapping it after load takes effect at once.

/** Starts counting answers (and failures) per command. */
export function track_answers(page) {
  return page.evaluate(() => {
    window.__answered = {};
    const invoke = window.__bridge.invoke;
    window.__bridge.invoke = (cmd, args) =>
      invoke(cmd, args).finally(() => {
        window.__answered[cmd] = (window.__answered[cmd] ?? 0) + 1;
      });
  });
}

/** How many answers of a command have arrived since tracking began. */
export function answered(page, cmd) {
  return page.evaluate((c) => window.__answered[c] ?? 0, cmd);
}

/**
 * Waits until `count` answers of the command have arrived. Whatever the page does
 * with an answer runs in the microtasks after it, before the next animation
 * frame at which the wait looks again.
 */
export function wait_for_answers(page, cmd, count) {
  return page.waitForFunction(([c, n]) => (window.__answered[c] ?? 0) >= n, [cmd, count]);
}
