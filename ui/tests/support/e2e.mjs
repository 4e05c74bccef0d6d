// The frame every end-to-end file shares: one browser for the file, skipped
// without a loopback host, and the test's clean-ups run in reverse after it.
import { after, afterEach, before } from "node:test";
import { launch } from "./browser.mjs";
import { host_path } from "./host.mjs";

export function e2e_suite() {
  const suite = { skip: host_path ? false : "TEST_HOST names no loopback host", browser: undefined, cleanups: [] };
  before(async () => {
    if (!suite.skip) suite.browser = await launch();
  });
  afterEach(async () => {
    for (const fn of suite.cleanups.splice(0).reverse()) await fn();
  });
  after(async () => suite.browser?.close());
  return suite;
}
