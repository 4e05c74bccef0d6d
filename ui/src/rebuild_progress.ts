// The rebuild's progress as the page reads it from the script's output lines:
// the planned steps and their states, the checks, the log, the overall
// fraction and the time left. Pure: the clock is passed in.

export interface Step {
  id: string;
  title: string;
  state: string;
  message: string;
  /** Fraction done within the step, 0 to 1. */
  sub: number;
}

export interface Check {
  level: string;
  name: string;
  message: string;
}

export interface Progress {
  steps: Step[];
  checks: Check[];
  log: string[];
  error: string | null;
  cancelled: boolean;
  /** Wall-clock ms of the first PROGRESS line for a known step, or 0. */
  started: number;
  start_fraction: number;
}

/** How much each step counts in the overall fraction; other ids weigh 1. */
const step_weights: Readonly<Record<string, number>> = {
  toolkit: 3,
  venv: 3,
  game: 2,
  pup: 1,
  port: 0.2,
  firmware: 2,
  ppu: 30,
  spu: 1,
  jobs: 3,
  compile: 50,
  finish: 0.1,
};

export function step_weight(id: string): number {
  return Object.prototype.hasOwnProperty.call(step_weights, id) ? step_weights[id] : 1;
}

export function empty_progress(): Progress {
  return { steps: [], checks: [], log: [], error: null, cancelled: false, started: 0, start_fraction: 0 };
}

function find_step(model: Progress, id: string): Step | undefined {
  return model.steps.find((s) => s.id === id);
}

/** A plain decimal number ("3", "2.5", "1e3"); anything else, blanks and "Infinity" included, is null. */
function number_of(text: string): number | null {
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text)) return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

/** Takes one output line of the script at wall-clock time `now_ms`. */
export function feed(model: Progress, line: string, now_ms: number): void {
  const blank = line.indexOf(" ");
  const tag = blank < 0 ? line : line.slice(0, blank);
  const rest = blank < 0 ? "" : line.slice(blank + 1);
  const words = rest.split(" ");
  if (tag === "LOG") {
    model.log.push(rest);
    return;
  }
  // Every tag but PLAN names its step in the first word.
  const step = tag === "PLAN" ? undefined : find_step(model, words[0]);
  switch (tag) {
    case "PLAN": {
      // A PLAN line without an id or a state word plans nothing.
      const [, id = "", state = ""] = words;
      if (id && state && !find_step(model, id)) {
        model.steps.push({ id, title: words.slice(3).join(" "), state, message: "", sub: 0 });
      }
      break;
    }
    case "CHECK":
      model.checks.push({ level: words[0] ?? "", name: words[1] ?? "", message: words.slice(2).join(" ") });
      break;
    case "PROGRESS":
      if (step) {
        if (step.state !== "running") {
          step.state = "running";
          step.message = "";
        } else {
          step.message = words.slice(2).join(" ");
        }
        if (model.started === 0) {
          model.started = now_ms;
          model.start_fraction = overall_fraction(model);
        }
      }
      break;
    case "SUBPROGRESS": {
      const count = words[1] ?? "";
      const slash = count.indexOf("/");
      const a = slash < 0 ? null : number_of(count.slice(0, slash));
      const b = slash < 0 ? null : number_of(count.slice(slash + 1));
      if (step && a !== null && b !== null && b > 0) step.sub = Math.max(0, Math.min(1, a / b));
      break;
    }
    case "STEP-DONE":
      if (step) {
        step.state = "done";
        step.sub = 1;
        step.message = "";
      }
      break;
    case "STEP-SKIP":
      if (step) step.state = words.slice(2).join(" ") === "not requested" ? "skip" : "up-to-date";
      break;
    case "ERROR":
      model.error = `${words[0] ?? ""}: ${words.slice(1).join(" ")}`;
      if (step) step.state = "error";
      break;
    default:
      break;
  }
  model.log.push(line);
}

/** After a successful real install: steps still pending or running count as done. */
export function finish(model: Progress): void {
  for (const step of model.steps) {
    if (step.state === "run" || step.state === "running") step.state = "done";
  }
}

/** The overall fraction, 0 to 1, from the steps' weights and states. */
export function overall_fraction(model: Progress): number {
  let total = 0;
  let counted = 0;
  for (const step of model.steps) {
    const weight = step_weight(step.id);
    total += weight;
    if (step.state === "done" || step.state === "up-to-date" || step.state === "skip") counted += weight;
    else if (step.state === "running") counted += weight * step.sub;
  }
  return total > 0 ? counted / total : 0;
}

/** Minutes left at `now_ms`, or null while there is too little to go on. */
export function minutes_left(model: Progress, now_ms: number): number | null {
  if (model.started === 0) return null;
  const elapsed = (now_ms - model.started) / 60000;
  const fraction = overall_fraction(model);
  const gain = fraction - model.start_fraction;
  if (gain < 0.02 || elapsed < 0.2) return null;
  return (elapsed / gain) * (1 - fraction);
}
