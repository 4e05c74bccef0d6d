// Debian's Chromium driven by playwright-core, headless, with a fresh profile
// for every launch (playwright makes a new temporary user-data folder).
//
// The headless shell is Chromium's page engine without the browser around it:
// the full browser builds a whole hidden window for every context, which costs
// it seconds of work per opened page on a small machine.
import { chromium } from "playwright-core";

export const chromium_path = process.env.CHROMIUM ?? "/usr/bin/chromium-headless-shell";

export function launch() {
  return chromium.launch({
    executablePath: chromium_path,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
    ],
  });
}

/** Records policy violations and script errors of a page; `problems()` lists them. */
export async function watch_problems(page) {
  const problems = [];
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => {
      window.__violations = window.__violations ?? [];
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error" && /Content.Security.Policy|Refused to/i.test(m.text())) problems.push(`console: ${m.text()}`);
  });
  return async () => {
    const violations = await page.evaluate(() => window.__violations ?? []).catch(() => []);
    return [...problems, ...violations.map((v) => `policy violation: ${v}`)];
  };
}
