// Opens the built page in Chromium with a fake bridge and checks, after each
// test, that the page raised no policy violation and no script error.
import { after, afterEach, before } from "node:test";
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { launch, watch_problems } from "./browser.mjs";
import { serve } from "./server.mjs";
import { install_fake_bridge } from "./fake_bridge.mjs";

export const dist = fileURLToPath(new URL("../../dist", import.meta.url));

/** Sets up one browser and one server for a test file; returns an `open` function. */
export function page_suite() {
  let browser;
  let server;
  const open_contexts = [];
  const checks = [];

  before(async () => {
    server = await serve(dist);
    browser = await launch();
  });
  afterEach(async () => {
    for (const check of checks.splice(0)) assert.deepEqual(await check(), [], "the page raised problems");
    for (const context of open_contexts.splice(0)) await context.close();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  /**
   * Opens the page with fixtures; waits for the start-up sequence unless told not to.
   * With `clock`, the page's timers run on Playwright's clock: time flows as usual
   * and a test can move it on at once with `page.clock.runFor(ms)`.
   */
  return async function open({ answers = {}, viewport = { width: 1100, height: 740 }, wait = true, clock = false } = {}) {
    const context = await browser.newContext({ viewport });
    if (clock) await context.clock.install();
    // Bounds for waits on states, generous for a loaded machine: a passing run never waits them out.
    context.setDefaultTimeout(30000);
    context.setDefaultNavigationTimeout(30000);
    open_contexts.push(context);
    const page = await context.newPage();
    checks.push(await watch_problems(page));
    await install_fake_bridge(page, answers);
    await page.goto(server.url);
    if (wait) await page.waitForSelector("html[data-ready]", { state: "attached" });
    return page;
  };
}
