// The one module that reaches the native side. Everything else calls these
// functions, so tests can put a fake `window.__bridge` in place before load.
import type { ArgsOf, CommandName, Commands, Events } from "./commands";
import type { OpenOptions, SaveOptions } from "./records";

type Listener = (payload: unknown) => void;

interface NativeBridge {
  invoke(cmd: string, args: object): Promise<unknown>;
  listen(event: string, fn: Listener): unknown;
}

function native(): NativeBridge {
  const bridge = (window as unknown as { __bridge?: NativeBridge }).__bridge;
  if (!bridge) throw new Error("the launcher bridge is missing");
  return bridge;
}

/** The plain text of a failed call, whatever form the rejection took. */
export function error_text(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/** Calls a launcher command; rejects with an Error whose message is the launcher's text. */
export function invoke<K extends CommandName>(cmd: K, ...args: ArgsOf<K>): Promise<Commands[K]["answer"]>;
export async function invoke(cmd: string, args: object = {}): Promise<unknown> {
  try {
    return await native().invoke(cmd, args);
  } catch (e) {
    throw new Error(error_text(e));
  }
}

/** Calls a command whose answer nobody needs; failures are dropped. */
export function fire<K extends CommandName>(cmd: K, ...args: ArgsOf<K>): void {
  invoke(cmd, ...args).catch(() => undefined);
}

/** Registers a handler for a launcher event; handlers stay for the page's life. */
export function listen<E extends keyof Events>(event: E, fn: (payload: Events[E]) => void): void {
  native().listen(event, (payload) => fn(payload as Events[E]));
}

/** The open dialog: a path, a non-empty list of paths with `multiple`, or null when cancelled. */
export async function open_dialog(options: OpenOptions): Promise<string | string[] | null> {
  const answer = await invoke("plugin:dialog|open", { options });
  if (typeof answer === "string") return answer;
  if (!Array.isArray(answer)) return null;
  const paths = answer.filter((p): p is string => typeof p === "string");
  return paths.length > 0 ? paths : null;
}

/** The save dialog: the chosen path, or null when cancelled. */
export async function save_dialog(options: SaveOptions): Promise<string | null> {
  const answer = await invoke("plugin:dialog|save", { options });
  return typeof answer === "string" ? answer : null;
}

export interface AskOptions {
  title: string;
  kind: "info" | "warning";
  okLabel?: string;
  cancelLabel?: string;
}

/** A yes/no question; true only when the OK button was pressed. */
export async function ask(message: string, options: AskOptions): Promise<boolean> {
  const okLabel = options.okLabel ?? "Yes";
  const cancelLabel = options.cancelLabel ?? "No";
  const answer: unknown = await invoke("plugin:dialog|message", {
    message,
    title: options.title,
    kind: options.kind,
    okLabel,
    cancelLabel,
  });
  return answer === true || answer === okLabel;
}
