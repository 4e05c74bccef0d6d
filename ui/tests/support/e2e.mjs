// The frame every end-to-end file shares: one browser for the file, skipped
// without a loopback host, the test's clean-ups run in reverse after it, and
// the page opened through the loopback host.
import { after, afterEach, before } from "node:test";
import assert from "node:assert/strict";
import { launch, watch_problems } from "./browser.mjs";
import { host_path, start_host } from "./host.mjs";
import { install_http_bridge } from "./http_bridge.mjs";
import { dist } from "./page.mjs";

export function e2e_suite() {
  const suite = { skip: host_path ? false : "TEST_HOST names no loopback host", browser: undefined, cleanups: [] };
  before(async () => {
    if (!suite.skip) suite.browser = await launch();
  });
  afterEach(async () => {
    for (const fn of suite.cleanups.splice(0).reverse()) await fn();
  });
  after(async () => suite.browser?.close());

  /** Opens `url` in a new page of `context` through the HTTP bridge, once the page is ready; the page must raise no problems until the test ends. */
  suite.open_page = async (context, url) => {
    const page = await context.newPage();
    const problems = await watch_problems(page);
    suite.cleanups.push(async () => assert.deepEqual(await problems(), [], "the page raised problems"));
    await install_http_bridge(page);
    await page.goto(url);
    await page.waitForSelector("html[data-ready]", { state: "attached", timeout: 30000 });
    return page;
  };

  /** Starts a loopback host serving the built page (`options` as for start_host) and opens its page in a context of its own. */
  suite.open_host_page = async (options) => {
    const host = await start_host({ page_dir: dist, ...options });
    suite.cleanups.push(host.stop);
    const context = await suite.browser.newContext({ viewport: { width: 1100, height: 740 } });
    suite.cleanups.push(() => context.close());
    context.setDefaultTimeout(30000);
    const page = await suite.open_page(context, host.url);
    return { host, context, page };
  };
  return suite;
}
