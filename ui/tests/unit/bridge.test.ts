import { afterEach, describe, expect, it } from "vitest";
import { ask, invoke, listen, open_dialog, save_dialog } from "../../src/bridge";
import type { Status } from "../../src/records";

type Call = { cmd: string; args: Record<string, unknown> };

function fake_bridge(answer: (cmd: string) => Promise<unknown>): Call[] {
  const calls: Call[] = [];
  (globalThis as { window?: unknown }).window = {
    __bridge: {
      invoke: (cmd: string, args: Record<string, unknown>) => {
        calls.push({ cmd, args });
        return answer(cmd);
      },
      listen: () => undefined,
    },
  };
  return calls;
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("invoke", () => {
  it("passes the name and the argument object and answers the result", async () => {
    const calls = fake_bridge(async () => ({ ok: 1 }));
    expect(await invoke("get_status")).toEqual({ ok: 1 });
    expect(await invoke("play", { diagnostic: true })).toEqual({ ok: 1 });
    expect(calls).toEqual([
      { cmd: "get_status", args: {} },
      { cmd: "play", args: { diagnostic: true } },
    ]);
  });

  it.each([
    ["a plain text", "the game is already running"],
    ["an Error", new Error("the game is already running")],
  ])("rejects with the launcher's text when the bridge rejects with %s", async (_kind, reason) => {
    fake_bridge(() => Promise.reject(reason));
    await expect(invoke("play")).rejects.toThrow(/^the game is already running$/);
  });

  // The build's type check fails when a line marked as an error compiles: only
  // the command map's names, argument keys and answers get through.
  it("takes only the command map's names and arguments", async () => {
    const calls = fake_bridge(async () => null);
    // @ts-expect-error: no command has this name
    await invoke("get_statuss");
    // @ts-expect-error: names differ in letter case
    await invoke("Get_Status");
    // @ts-expect-error: `reveal` needs its path
    await invoke("reveal");
    // @ts-expect-error: `reveal` reads no other key
    await invoke("reveal", { path: "/a", line: 1 });
    // @ts-expect-error: `get_status` takes no arguments
    await invoke("get_status", { online: true });
    // @ts-expect-error: `finder_icon` wants a boolean
    await invoke("finder_icon", { set: "yes" });
    // @ts-expect-error: the answer of `get_status` is the status record
    const text: string = await invoke("get_status");
    const status: Status | null = await invoke("get_status");
    // @ts-expect-error: the launcher sends no such event
    listen("game-exited", () => undefined);
    // @ts-expect-error: the payload of "game-exit" is the exit code
    listen("game-exit", (code: string) => code);
    expect([text, status]).toEqual([null, null]);
    expect(calls.map((c) => c.cmd)).toEqual(["get_statuss", "Get_Status", "reveal", "reveal", "get_status", "finder_icon", "get_status", "get_status"]);
  });
});

describe("dialogs", () => {
  it("sends the open options and keeps only text answers", async () => {
    const answers: unknown[] = ["/a", ["/a", "/b", 3], null, 7, []];
    const calls = fake_bridge(async () => answers.shift());
    const options = { directory: true, defaultPath: "/home", title: "Pick" };
    expect(await open_dialog(options)).toBe("/a");
    expect(await open_dialog({ multiple: true })).toEqual(["/a", "/b"]);
    expect(await open_dialog({})).toBeNull();
    expect(await open_dialog({})).toBeNull();
    expect(await open_dialog({ multiple: true })).toBeNull();
    expect(calls[0]).toEqual({ cmd: "plugin:dialog|open", args: { options } });
  });

  it("answers the saved path or null", async () => {
    const answers: unknown[] = ["/out.zip", null];
    const calls = fake_bridge(async () => answers.shift());
    const options = { defaultPath: "saves.zip", filters: [{ name: "Zip", extensions: ["zip"] }] };
    expect(await save_dialog(options)).toBe("/out.zip");
    expect(await save_dialog(options)).toBeNull();
    expect(calls[0]).toEqual({ cmd: "plugin:dialog|save", args: { options } });
  });

  it("asks with Yes and No by default and is true only for the OK button", async () => {
    const answers: unknown[] = [true, false, "Yes", "No", null];
    const calls = fake_bridge(async () => answers.shift());
    const results = [];
    for (let i = 0; i < 5; i++) results.push(await ask("Go on?", { title: "Steam", kind: "warning" }));
    expect(results).toEqual([true, false, true, false, false]);
    expect(calls[0]).toEqual({
      cmd: "plugin:dialog|message",
      args: { message: "Go on?", title: "Steam", kind: "warning", okLabel: "Yes", cancelLabel: "No" },
    });
  });

  it("carries custom labels; an OK label alone keeps No for cancel", async () => {
    const calls = fake_bridge(async () => "Quit Steam");
    expect(await ask("Quit?", { title: "Steam", kind: "warning", okLabel: "Quit Steam", cancelLabel: "Cancel" })).toBe(true);
    await ask("Add?", { title: "Add", kind: "info", okLabel: "Add" });
    expect(calls[0].args).toMatchObject({ okLabel: "Quit Steam", cancelLabel: "Cancel" });
    expect(calls[1].args).toMatchObject({ okLabel: "Add", cancelLabel: "No" });
  });
});
