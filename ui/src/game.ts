// The game's run: its start and stop, whether it runs, and the waiters for its
// exit. The screens it changes are redrawn through the hooks start-up sets, so
// this module imports none of them.
import { error_text, invoke, listen } from "./bridge";
import { table_text, type Message } from "./i18n";

/** "started" after a start that worked, "not-started" after one that failed, "exited" after the game's exit. */
export type GameChange = "started" | "not-started" | "exited";

export interface GameHooks {
  /** Shows a message on the home view. */
  message(message: Message): void;
  /** Redraws what reads the game's state; called after the message. */
  changed(change: GameChange): void;
}

let hooks: GameHooks = { message: () => undefined, changed: () => undefined };
let running = false;
const exit_waiters: Array<() => void> = [];

/** Sets what the page does when the game starts or exits, and listens for "game-exit". */
export function on_game_changed(page_hooks: GameHooks): void {
  hooks = page_hooks;
  listen("game-exit", on_exit);
}

/** Whether the game runs, as the last start, exit or status answer said. */
export function game_running(): boolean {
  return running;
}

/** Takes the launcher's status answer's word on whether the game runs. */
export function set_game_running(now: boolean): void {
  running = now;
}

/** Starts the game as the Play button does, in debug mode when asked. */
export async function start_game(diagnostic: boolean): Promise<void> {
  let change: GameChange = "started";
  try {
    const started = await invoke("play", { diagnostic });
    running = true;
    const message: Message[] = [
      started.report ? table_text("home.startedDiag", { dir: started.report }) : table_text("home.started", { log: started.log }),
    ];
    if (started.backup) message.push(table_text("home.backedUp", { id: started.backup }));
    if (started.backupError) message.push(table_text("home.backupFailed", { e: started.backupError }));
    hooks.message(message);
  } catch (e) {
    change = "not-started";
    hooks.message(error_text(e));
  }
  hooks.changed(change);
}

/** Asks the launcher to stop the game; a refusal shows on the home view. */
export function stop_game(): void {
  invoke("stop_game").catch((e) => hooks.message(error_text(e)));
}

/** Stops the game and resolves at its exit, or after `limit_ms` when no exit comes; a refusal is not shown. */
export async function stop_and_wait(limit_ms: number): Promise<void> {
  const exited = new Promise<void>((resolve) => {
    exit_waiters.push(resolve);
    setTimeout(resolve, limit_ms);
  });
  await invoke("stop_game").catch(() => undefined);
  await exited;
}

function on_exit(code: number): void {
  running = false;
  for (const fn of exit_waiters.splice(0)) fn();
  hooks.message(table_text("home.exited", { code }));
  hooks.changed("exited");
}
