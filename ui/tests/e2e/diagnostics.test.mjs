// The Diagnostics tab against the real report commands, through the loopback host.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { e2e_suite } from "../support/e2e.mjs";

const suite = e2e_suite();
const { skip, cleanups } = suite;
const repo = fileURLToPath(new URL("../../..", import.meta.url));

const triage_script = `import json, pathlib, sys
report = pathlib.Path(sys.argv[1])
assert sys.argv[2] == "--quiet"
report.joinpath("triage.md").write_text("# Triage\\n")
report.joinpath("triage.json").write_text(json.dumps({
    "summary": {"errors": 2, "warnings": 1, "expected": 3, "categories": {"shader": {"errors": 2}, "audio": {"warnings": 1}}},
    "top": [{"category": "shader", "severity": "error", "title": "<i>pipeline</i> failed", "count": 2, "first": 1.5, "last": 65}],
}))
`;

/** A home with English settings, one prepared debug report and a port checkout holding the triage script. */
function prepare() {
  const root = mkdtempSync(join(tmpdir(), "q2-diag-e2e-"));
  cleanups.push(() => rmSync(root, { recursive: true, force: true }));
  const home = join(root, "home");
  const data = join(home, "Library/Application Support/quorvane2-recomp");
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, "launcher.json"), JSON.stringify({ uiLang: "en", installDir: join(data, "install") }));
  const report = join(data, "reports", "20250301-142611");
  mkdirSync(join(report, "surf"), { recursive: true });
  writeFileSync(join(report, "events.tsv"), "# utc\tunix_ms\tlog_bytes\tevent\tdetail\nu\t1000\t0\tstart\nu\t66000\t0\texit\tcode=0\n");
  writeFileSync(join(report, "game.log"), `mounting ${home}/Games\n`);
  writeFileSync(join(report, "surf", "a.ppm"), Buffer.concat([Buffer.from("P6 2 1 255\n"), Buffer.from([1, 2, 3, 4, 5, 6])]));
  const scripts = join(root, "repo/quorvane2-lle/tools");
  mkdirSync(scripts, { recursive: true });
  writeFileSync(join(scripts, "log_triage.py"), triage_script);
  mkdirSync(join(root, "clt"));
  return { root, home, data, report };
}

test("Analyse, then Create .zip on a prepared report: counts, size, and the archive revealed", { skip }, async () => {
  const { root, home, data, report } = prepare();
  const { page } = await suite.open_host_page({
    home,
    env: {
      QUORVANE2_REPO: join(root, "repo"),
      PATH: `${join(repo, "tests/fakes")}:/usr/bin:/bin`,
      FAKE_CLT_DIR: join(root, "clt"),
    },
  });

  await page.evaluate(() => document.querySelector('[data-go="advanced:diagnostics"]').click());
  const session = page.locator('#report-sessions li[data-id="20250301-142611"]');
  await session.waitFor();
  assert.equal(await session.locator(".duration").textContent(), "1:05");
  assert.equal(await session.locator(".session-triage").textContent(), "Not analysed yet.");

  await session.locator("button.analyse").click();
  await page.waitForFunction(() => document.querySelector('#report-sessions li[data-id="20250301-142611"] .session-triage .pill'));
  assert.deepEqual(await session.locator(".session-triage .row > .pill").allTextContents(), [
    "2 error(s) · 1 warning(s) · 3 expected", "shader 2", "audio 1",
  ]);
  assert.equal(await session.locator("ol.issues li").textContent(), "shader <i>pipeline</i> failed ×2 · first 0:02, last 1:05");

  await page.fill("#report-notes", "  the sky turns pink  ");
  await session.locator("button.zip").click();
  const zip = join(data, "reports", "quorvane2-report-20250301-142611.zip");
  await page.waitForFunction(() => document.getElementById("report-msg").textContent.startsWith("Created "), null, { timeout: 60000 });
  const size = statSync(zip).size;
  assert.ok(size > 0);
  const size_text = size < 1024 ? `${size} B` : `${(size / 1024).toFixed(1)} KB`;
  assert.equal(await page.textContent("#report-msg"), `Created ${zip} (${size_text}).`);
  assert.equal(readFileSync(join(report, "notes.txt"), "utf8"), "the sky turns pink\n");
  assert.ok(await session.locator("button", { hasText: "Show the .zip" }).isVisible());

  const open_log = join(home, "fake-open.log");
  for (let i = 0; i < 300 && !(existsSync(open_log) && readFileSync(open_log, "utf8").includes(zip)); i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.ok(readFileSync(open_log, "utf8").split("\n").includes(zip), "the archive is revealed");
});
