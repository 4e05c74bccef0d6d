import { describe, expect, it } from "vitest";
import { empty_progress, feed, finish, minutes_left, overall_fraction, type Progress } from "../../src/rebuild_progress";

const plan = ["PLAN 1 ppu run Translate the game's code", "PLAN 2 compile run Compile the game"];

function model_of(lines: string[], now = 1000): Progress {
  const model = empty_progress();
  for (const line of lines) feed(model, line, now);
  return model;
}

const brief = (m: Progress) => m.steps.map((s) => `${s.id}:${s.state}:${s.sub}:${s.message}`);

describe("reading the script's lines", () => {
  it.each<[string, string[], string[]]>([
    ["a PLAN line adds a step with its state word and title", plan, ["ppu:run:0:", "compile:run:0:"]],
    ["a repeated PLAN changes nothing", [...plan, "PLAN 1 ppu up-to-date Other title"], ["ppu:run:0:", "compile:run:0:"]],
    ["a PLAN with no state word plans nothing", ["PLAN 1 ppu", "PLAN 1", "PLAN", "PLAN 1  run x"], []],
    ["the first PROGRESS starts the step and empties its message", [...plan, "PROGRESS ppu 1 reading"], ["ppu:running:0:", "compile:run:0:"]],
    ["a later PROGRESS carries the message", [...plan, "PROGRESS ppu 1 a", "PROGRESS ppu 1 function 12 of 40"], ["ppu:running:0:function 12 of 40", "compile:run:0:"]],
    ["a PROGRESS for an unplanned id is only logged", [...plan, "PROGRESS spu 1 x"], ["ppu:run:0:", "compile:run:0:"]],
    ["SUBPROGRESS sets the fraction within the step", [...plan, "SUBPROGRESS ppu 3/4"], ["ppu:run:0.75:", "compile:run:0:"]],
    ["SUBPROGRESS beyond the count stops at 1", [...plan, "SUBPROGRESS ppu 7/5"], ["ppu:run:1:", "compile:run:0:"]],
    ["SUBPROGRESS below 0 stops at 0", [...plan, "SUBPROGRESS ppu 1/4", "SUBPROGRESS ppu -3/4"], ["ppu:run:0:", "compile:run:0:"]],
    [
      "SUBPROGRESS with a zero count, no slash, no numbers or nothing changes nothing",
      [...plan, "SUBPROGRESS ppu 1/4", "SUBPROGRESS ppu 1/0", "SUBPROGRESS ppu 3", "SUBPROGRESS ppu a/b", "SUBPROGRESS ppu", "SUBPROGRESS ppu /", "SUBPROGRESS ppu 1/Infinity", "SUBPROGRESS ppu NaN/2", "SUBPROGRESS"],
      ["ppu:run:0.25:", "compile:run:0:"],
    ],
    ["STEP-DONE ends the step", [...plan, "PROGRESS ppu 1 x", "PROGRESS ppu 1 y", "STEP-DONE ppu"], ["ppu:done:1:", "compile:run:0:"]],
    ["STEP-SKIP for not requested is skip", [...plan, "STEP-SKIP ppu 1 not requested"], ["ppu:skip:0:", "compile:run:0:"]],
    ["STEP-SKIP for any other reason is up to date", [...plan, "STEP-SKIP ppu 1 not requested yet", "STEP-SKIP compile 1"], ["ppu:up-to-date:0:", "compile:up-to-date:0:"]],
    ["ERROR marks the step", [...plan, "ERROR compile cc failed"], ["ppu:run:0:", "compile:error:0:"]],
    ["lines for nothing planned change no step", ["PROGRESS ppu 1 x", "STEP-DONE ppu", "ERROR", "DONE", "", "SOMETHING else"], []],
  ])("%s", (_what, lines, steps) => {
    expect(brief(model_of(lines))).toEqual(steps);
  });

  it("keeps LOG lines without their tag and every other line whole", () => {
    const lines = ["LOG warning: x", "PLAN 1 ppu run T", "LOG", "ARGS {}", "DONE ok"];
    expect(model_of(lines).log).toEqual(["warning: x", "PLAN 1 ppu run T", "", "ARGS {}", "DONE ok"]);
  });

  it("reads CHECK lines into the checks", () => {
    const model = model_of(["CHECK ok python Python 3.12", "CHECK fail rpcs3 RPCS3  not found", "CHECK"]);
    expect(model.checks).toEqual([
      { level: "ok", name: "python", message: "Python 3.12" },
      { level: "fail", name: "rpcs3", message: "RPCS3  not found" },
      { level: "", name: "", message: "" },
    ]);
  });

  it("keeps the last ERROR as the id, a colon and the message, also for an unplanned step", () => {
    expect(model_of([...plan, "ERROR ppu first", "ERROR ppu out of memory"]).error).toBe("ppu: out of memory");
    expect(model_of(["ERROR spu boom"]).error).toBe("spu: boom");
  });
});

describe("the overall fraction", () => {
  it.each<[string, string[], number]>([
    ["no steps", [], 0],
    ["only malformed plans", ["PLAN", "PLAN 1", "PLAN 1 x"], 0],
    ["nothing begun", plan, 0],
    ["ppu done", [...plan, "STEP-DONE ppu"], 30 / 80],
    ["ppu half way while running", [...plan, "PROGRESS ppu 1 x", "SUBPROGRESS ppu 1/2"], 15 / 80],
    ["sub-progress of a step not running counts nothing", [...plan, "SUBPROGRESS ppu 1/2"], 0],
    ["skip and up to date count in full", [...plan, "STEP-SKIP ppu 1 not requested", "STEP-SKIP compile 1 cached"], 1],
    ["an error counts nothing", [...plan, "PROGRESS ppu 1 x", "SUBPROGRESS ppu 1/2", "ERROR ppu boom"], 0],
    ["an unknown id weighs 1", ["PLAN 1 ppu run a", "PLAN 1 extra run b", "STEP-DONE extra"], 1 / 31],
    ["port and finish weigh their fractions", ["PLAN 1 port run a", "PLAN 1 finish run b", "STEP-DONE port"], 0.2 / 0.3],
  ])("%s", (_what, lines, fraction) => {
    const value = overall_fraction(model_of(lines));
    expect(Number.isFinite(value)).toBe(true);
    expect(value).toBeCloseTo(fraction, 10);
  });

  it("finishing a real install marks pending and running steps done, and leaves the others", () => {
    const model = model_of(["PLAN 1 a run A", "PLAN 1 b run B", "PLAN 1 c other C", "PLAN 1 d run D", "PROGRESS b 1 x", "ERROR d boom"]);
    finish(model);
    expect(model.steps.map((s) => s.state)).toEqual(["done", "done", "other", "error"]);
  });
});

describe("the time left", () => {
  const t0 = 1_000_000;
  const start = (): Progress => model_of([...plan, "PROGRESS ppu 1 x"], t0);

  it("is unknown until a known step has started", () => {
    expect(minutes_left(model_of(plan, t0), t0 + 3_600_000)).toBeNull();
    expect(minutes_left(model_of(["PROGRESS ppu 1 x"], t0), t0 + 3_600_000)).toBeNull();
  });

  it("stays unknown for 12 seconds and until the fraction has grown by 0.02", () => {
    const model = start();
    feed(model, "SUBPROGRESS ppu 1/2", t0 + 1000); // 15/80 gained
    expect(minutes_left(model, t0 + 11_999)).toBeNull();
    expect(minutes_left(model, t0 + 12_000)).not.toBeNull();

    const slow = start();
    feed(slow, "SUBPROGRESS ppu 5/100", t0 + 1000); // 1.5/80 < 0.02 gained
    expect(minutes_left(slow, t0 + 600_000)).toBeNull();
  });

  it("projects the rate since the first step started onto what is left", () => {
    const model = start();
    feed(model, "STEP-DONE ppu", t0 + 60_000);
    // 30/80 in one minute, 50/80 left: 50/30 minutes.
    expect(minutes_left(model, t0 + 60_000)).toBeCloseTo(50 / 30, 10);
  });

  it("counts from the fraction at the first PROGRESS line, not from zero", () => {
    const model = model_of([...plan, "STEP-DONE ppu", "PROGRESS compile 1 x"], t0);
    expect(model.start_fraction).toBeCloseTo(30 / 80, 10);
    feed(model, "PROGRESS compile 1 y", t0 + 30_000); // a second PROGRESS keeps the start
    expect(model.started).toBe(t0);
    feed(model, "SUBPROGRESS compile 1/2", t0 + 60_000);
    expect(minutes_left(model, t0 + 60_000)).toBeCloseTo((1 / (25 / 80)) * (25 / 80), 10);
  });
});
