// The saves and trophies sections against the real commands, through the loopback host.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { e2e_suite } from "../support/e2e.mjs";

const suite = e2e_suite();
const { skip, cleanups } = suite;
const wait = { timeout: 60000 };

const pixel = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
  "base64",
);

/** A TROPHY.TRP container: a 64-byte header, 64-byte entries, then the members' bytes. */
function trp(members) {
  const header = Buffer.alloc(64 + members.length * 64);
  Buffer.from([0xdc, 0xa2, 0x4d, 0x00]).copy(header, 0);
  header.writeUInt32BE(members.length, 16);
  header.writeUInt32BE(64, 20);
  let offset = header.length;
  members.forEach(([name, bytes], i) => {
    const at = 64 + i * 64;
    header.write(name, at, "latin1");
    header.writeBigUInt64BE(BigInt(offset), at + 32);
    header.writeBigUInt64BE(BigInt(bytes.length), at + 40);
    offset += bytes.length;
  });
  return Buffer.concat([header, ...members.map(([, bytes]) => bytes)]);
}

function write(path, bytes) {
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, bytes);
}

/** A temporary home with a built install holding trophies, a port slot and an emulator slot of the same name. */
function make_home() {
  const home = mkdtempSync(join(tmpdir(), "q2-saves-e2e-"));
  cleanups.push(() => rmSync(home, { recursive: true, force: true }));
  const data = join(home, "Library/Application Support/quorvane2-recomp");
  const install_dir = join(data, "install");
  const vfs = join(install_dir, "vfs");
  const executable = join(install_dir, "Quorvane2Recomp");
  write(executable, "#!/bin/sh\n");
  write(join(install_dir, "install.json"), JSON.stringify({ title: "quORVANE 2", app_ver: "01.03", vfs, executable }));
  write(join(data, "launcher.json"), JSON.stringify({ uiLang: "en", installDir: install_dir }));

  const description = Buffer.from(
    '<trophyconf><title-name>Q2</title-name>\n<trophy id="000" hidden="no" ttype="B"><name>First steps</name><detail>Begin</detail></trophy>\n' +
      '<trophy id="001" hidden="yes" ttype="G"><name>Secret end</name><detail>Finish</detail></trophy>\n</trophyconf>',
  );
  write(join(vfs, "PS3_GAME/TROPDIR/NPWR12345_00/TROPHY.TRP"), trp([["TROP.SFM", description], ["TROP001.PNG", pixel]]));
  write(join(data, "gamedata/trophies/NPWR12345.json"), JSON.stringify({ trophies: [{ id: 1, timestamp: 1700049600 }] }));

  const slot = "QZRV41729-SLOT00";
  write(join(data, "gamedata/dev_hdd0/home/00000001/savedata", slot, "STATE"), "progress");
  write(join(home, "Library/Application Support/rpcs3/dev_hdd0/home/00000001/savedata", slot, "STATE"), "progress");
  return { home, data };
}

async function open_page(home) {
  return (await suite.open_host_page({ home })).page;
}

test("both slots with their pill, a backup of everything in the list and on disk, and the trophies", { skip }, async () => {
  const { home, data } = make_home();
  const page = await open_page(home);
  await page.click('.nav[data-view="game"]');
  await page.waitForFunction(() => document.querySelectorAll("#saves-section .slot").length === 2, null, wait);
  const pills = await page.locator("#saves-section .slot .pill").allTextContents();
  assert.deepEqual(pills, ["same as RPCS3", "same as this port"]);
  assert.match(await page.textContent("#saves-port .slot p.muted"), / · 1 KB · 1 files · QZRV41729-SLOT00$/);
  assert.deepEqual(await page.locator("#saves-backups").allTextContents(), ["No backup yet."]);

  await page.click("#saves-backup-all");
  await page.waitForFunction(() => document.querySelectorAll("#saves-backups .backup").length === 1, null, wait);
  const message = await page.textContent("#saves-msg");
  const id = /^Backed up: (.+)\.$/.exec(message)?.[1];
  assert.ok(id, message);
  assert.ok(existsSync(join(data, "save-backups", id, "savedata", "QZRV41729-SLOT00", "STATE")));
  assert.match(await page.textContent("#saves-backups .backup strong"), / · manual$/);
  assert.match(await page.textContent("#saves-backups .backup p"), /^QZRV41729-SLOT00 — This port · 1 KB · with trophies$/);

  await page.waitForFunction(() => document.querySelectorAll("#trophy-list .trophy").length === 2, null, wait);
  assert.equal(await page.textContent("#trophy-summary"), "1 of 2 unlocked (names and icons from your copy)");
  assert.deepEqual(await page.locator("#trophy-list .trophy strong").allTextContents(), ["Secret end", "First steps"]);
  assert.match(await page.locator("#trophy-list .trophy img").first().getAttribute("src"), /^data:image\/png;base64,/);
  assert.equal(readFileSync(join(data, "save-backups", id, "savedata", "QZRV41729-SLOT00", "STATE"), "utf8"), "progress");
});
