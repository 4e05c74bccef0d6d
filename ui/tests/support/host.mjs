// Starts the loopback host (the real commands behind a headless shell) on a
// free port with a temporary home, serving the built page.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export const host_path = process.env.TEST_HOST ?? "";

const LISTENING = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/;

/**
 * Starts `program` (by default the test host) with `args` after the port and
 * page options. `next_line()` answers the host's later output lines in order
 * (null once it is closed).
 */
export async function start_host({ home, page_dir, env = {}, program = host_path, args = [] }) {
  const child = spawn(program, ["--port", "0", "--page", page_dir, ...args], {
    env: { ...process.env, HOME: home, ...env },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = [];
  const waiting = [];
  let closed = false;
  const reader = createInterface({ input: child.stdout });
  reader.on("line", (line) => (waiting.length ? waiting.shift()(line) : lines.push(line)));
  reader.on("close", () => {
    closed = true;
    for (const resolve of waiting.splice(0)) resolve(null);
  });
  const next_line = () =>
    lines.length || closed ? Promise.resolve(lines.shift() ?? null) : new Promise((resolve) => waiting.push(resolve));

  const first_line = await new Promise((resolve, reject) => {
    next_line().then(resolve);
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`test-host exited with ${code} before listening`)));
  });
  const match = LISTENING.exec(first_line ?? "");
  if (!match) {
    child.kill();
    throw new Error(`unexpected first line from test-host: ${first_line}`);
  }
  return {
    url: `${match[1]}/`,
    child,
    next_line,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.once("exit", resolve);
        child.kill("SIGTERM");
      }),
  };
}

/** The address in a "listening on ..." line, or null. */
export function listening_url(line) {
  const match = LISTENING.exec(line ?? "");
  return match ? `${match[1]}/` : null;
}
