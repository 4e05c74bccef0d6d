// Starts the loopback host (the real commands behind a headless shell) on a
// free port with a temporary home, serving the built page.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export const host_path = process.env.TEST_HOST ?? "";

export async function start_host({ home, page_dir, env = {} }) {
  const child = spawn(host_path, ["--port", "0", "--page", page_dir], {
    env: { ...process.env, HOME: home, ...env },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const first_line = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", resolve);
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`test-host exited with ${code} before listening`)));
  });
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(first_line);
  if (!match) {
    child.kill();
    throw new Error(`unexpected first line from test-host: ${first_line}`);
  }
  return {
    url: `${match[1]}/`,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once("exit", resolve);
        child.kill("SIGTERM");
      }),
  };
}
