import { afterEach, describe, expect, it } from "vitest";
import { ask, invoke, open_dialog, save_dialog } from "../../src/bridge";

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
