// The launcher updating itself, driven from the page through the loopback host
// run from a temporary app bundle: the card's check, the install with its
// progress rows, and the restart into the new bundle.
//
// The package comes from a loopback HTTPS server, signed with a minisign test
// key; GitHub's manifest reaches the check through a stand-in curl on PATH.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { e2e_suite } from "../support/e2e.mjs";
import { host_path, listening_url } from "../support/host.mjs";

const suite = e2e_suite();
const { skip, cleanups } = suite;

const run = (program, args) => execFileSync(program, args, { stdio: ["ignore", "pipe", "pipe"] });
const base64_of = (file) => readFileSync(file).toString("base64");

/** An app bundle at `app` holding a copy of the test host that answers `version`. */
function make_bundle(app, version) {
  const program = join(app, "Contents/MacOS/quorvane2-recomp");
  mkdirSync(join(app, "Contents/MacOS"), { recursive: true });
  copyFileSync(host_path, program);
  chmodSync(program, 0o755);
  writeFileSync(join(app, "Contents/version"), version);
  return program;
}

/** A loopback HTTPS server answering `routes` (path to a handler), with its own certificate. */
async function https_server(dir, routes) {
  const key = join(dir, "server.key");
  const cert = join(dir, "server.crt");
  run("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"]);
  const server = createServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => {
    const handler = routes[req.url];
    if (handler) return handler(res);
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  cleanups.push(() => new Promise((resolve) => server.close(resolve)));
  cleanups.push(() => server.closeAllConnections());
  return { ca: cert, url: (path) => `https://127.0.0.1:${server.address().port}${path}` };
}

/** Stops a host this test did not start (a restart's): by its own process id, until it is gone. */
async function stop_pid(pid) {
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  for (;;) {
    let state;
    try {
      state = readFileSync(`/proc/${pid}/stat`, "utf8").replace(/^.*\) /, "")[0];
    } catch {
      return;
    }
    if (state === "Z") return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Shows the updates card of an opened page. */
async function show_updates(page) {
  await page.click('.nav[data-view="advanced"]');
  await page.click('.tab[data-tab="updates"]');
  return page;
}

test("check, install with progress rows and restart into the new bundle", { skip, timeout: 300000 }, async () => {
  const root = mkdtempSync(join(tmpdir(), "q2-update-e2e-"));
  cleanups.push(() => rmSync(root, { recursive: true, force: true }));
  const home = join(root, "home");
  const data = join(home, "Library/Application Support/quorvane2-recomp");
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, "launcher.json"), JSON.stringify({ uiLang: "en", autoUpdateCheck: false }));
  const work = join(root, "work");
  mkdirSync(work);

  const bundle = join(root, "Applications/Q.app");
  const program = make_bundle(bundle, "1.0.0");
  make_bundle(join(work, "next/Q.app"), "999.0.0");
  const pkg = join(work, "package.tar.gz");
  run("tar", ["-C", join(work, "next"), "-czf", pkg, "Q.app"]);
  const body = readFileSync(pkg);

  const pub = join(work, "project.pub");
  const secret = join(work, "project.key");
  run("minisign", ["-G", "-W", "-f", "-p", pub, "-s", secret]);
  run("minisign", ["-S", "-s", secret, "-m", pkg, "-x", `${pkg}.minisig`, "-t", "timestamp:1 version:999.0.0"]);

  // The package's second half waits until the page has shown a download row.
  let release_rest;
  const rest_released = new Promise((resolve) => (release_rest = resolve));
  const half = Math.floor(body.length / 2);
  const routes = {
    "/pkg.tar.gz": async (res) => {
      res.writeHead(200, { "Content-Type": "application/gzip", "Content-Length": body.length });
      res.write(body.subarray(0, half));
      await rest_released;
      res.end(body.subarray(half));
    },
  };
  const server = await https_server(work, routes);
  const manifest = JSON.stringify({
    version: "999.0.0",
    notes: "Everything is new.",
    platforms: { "darwin-aarch64": { url: server.url("/pkg.tar.gz"), signature: base64_of(`${pkg}.minisig`) } },
  });
  routes["/latest.json"] = (res) => res.writeHead(200, { "Content-Type": "application/json" }).end(manifest);

  // curl as the check runs it: the body, then "\n" and the status code.
  const bin = join(root, "bin");
  mkdirSync(bin);
  writeFileSync(join(work, "manifest.json"), manifest);
  writeFileSync(
    join(bin, "curl"),
    `#!/bin/sh
for last; do :; done
case "$last" in
  */releases/download/updater/latest.json) cat '${join(work, "manifest.json")}'; printf '\\n200' ;;
  *) printf '\\n404' ;;
esac
`,
  );
  chmodSync(join(bin, "curl"), 0o755);

  const opened = await suite.open_host_page({
    home,
    env: { PATH: `${bin}:${process.env.PATH}` },
    program,
    args: ["--update-endpoint", server.url("/latest.json"), "--update-pubkey", base64_of(pub),
      "--update-ca", server.ca, "--version-file", join(bundle, "Contents/version")],
  });
  const { host, context } = opened;
  const page = await show_updates(opened.page);
  await page.waitForFunction(() => document.getElementById("app-version").textContent === "App 1.0.0");

  // The card's check finds the release.
  await page.click("#update-check");
  await page.waitForSelector("#update-install", { state: "visible" });
  assert.equal(await page.textContent("#update-info p"), "Version 999.0.0 of the app is out (you have 1.0.0).");

  // The install: every text of the card's progress row, as it is drawn.
  await page.evaluate(() => {
    const label = document.querySelector("#tab-updates .update-progress-text");
    window.__rows = [];
    new MutationObserver(() => window.__rows.push(label.textContent)).observe(label, { childList: true, characterData: true, subtree: true });
  });
  await page.click("#update-install");
  await page.waitForFunction(() => window.__rows.some((t) => t.startsWith("Downloading version 999.0.0:")), null, {
    timeout: 120000,
  });
  assert.ok(await page.isVisible("#tab-updates .update-progress"));
  release_rest();
  await page.waitForSelector("#update-restart", { state: "visible", timeout: 120000 });
  const rows = await page.evaluate(() => window.__rows);
  assert.equal(rows[0], "Getting version 999.0.0…", rows.join(" | "));
  assert.ok(rows.some((t) => /^Downloading version 999\.0\.0: \S.* of \S.*$/.test(t)), rows.join(" | "));
  assert.ok(await page.isHidden("#tab-updates .update-progress"));
  assert.match(await page.textContent("#update-info p"), /^Version 999\.0\.0 is installed\. Restart the app to finish/);
  assert.equal(readFileSync(join(bundle, "Contents/version"), "utf8"), "999.0.0");
  assert.deepEqual(readdirSync(join(root, "Applications")), ["Q.app"]);

  // The restart: this host ends and the program at the bundle's path starts again.
  await page.click("#update-restart");
  let restarted = null;
  let url = null;
  while (restarted === null || url === null) {
    const line = await host.next_line();
    assert.notEqual(line, null, "the host ended without starting the new bundle");
    const pid = /^restarted as pid (\d+)$/.exec(line);
    if (pid) {
      restarted = Number(pid[1]);
      cleanups.push(() => stop_pid(restarted));
    } else {
      url = listening_url(line);
      assert.ok(url, `unexpected line from the host: ${line}`);
    }
  }
  await new Promise((resolve) => (host.child.exitCode !== null ? resolve() : host.child.once("exit", resolve)));
  assert.equal(host.child.exitCode, 0);

  // The new bundle answers the page: its version, and nothing newer out.
  const next_page = await show_updates(await suite.open_page(context, url));
  await next_page.waitForFunction(() => document.getElementById("app-version").textContent === "App 999.0.0");
  await next_page.click("#update-check");
  await next_page.waitForFunction(
    () => document.querySelector("#update-info p")?.textContent === "You have the newest app version (999.0.0).",
  );
  assert.ok(await next_page.isHidden("#update-restart"));
});
