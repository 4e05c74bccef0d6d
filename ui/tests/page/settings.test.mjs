import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { default_settings, emit } from "../support/fake_bridge.mjs";

const open = page_suite();
const english = { ...default_settings, uiLang: "en" };

// While the test clock is paused, animation frames and timers wait for `runFor`,
// so the checks read the page directly instead of waiting for a state.

/**
 * Opens the page in English with fixtures, waits for `ready` selectors, then
 * puts the page's timers on a paused test clock that only `runFor` moves.
 */
async function open_settings(settings = {}, answers = {}, { ready = [], clock = true } = {}) {
  const page = await open({ answers: { get_settings: { ok: { ...english, ...settings } }, ...answers } });
  for (const sel of ready) await page.waitForSelector(sel, { state: "attached" });
  if (clock) {
    await page.clock.install();
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  }
  return page;
}

/** The `settings` argument of every save_settings call so far. */
const saves = (page) => page.evaluate(() => window.__calls.filter((c) => c.cmd === "save_settings").map((c) => c.args.settings));

/** Changes controls as a user would, all in one go: [id, how, value]. */
function change(page, steps) {
  return page.evaluate((steps) => {
    for (const [id, how, value] of steps) {
      const el = document.getElementById(id);
      if (how === "tick") el.checked = value;
      else el.value = value;
      el.dispatchEvent(new Event(how === "slide" || how === "type" ? "input" : "change", { bubbles: true }));
    }
  }, steps);
}

/** Runs the clock to the scheduled save and on to the fake launcher's answer. */
async function save_answered(page) {
  await page.clock.runFor(250);
  await page.clock.runFor(1);
}

const has_class = (page, sel, cls) => page.locator(sel).evaluate((el, c) => el.classList.contains(c), cls);

// Every bound control, the value a user gives it, and what the record then holds.
const bound_controls = [
  ["display", "pick", "borderless", { windowMode: "borderless" }],
  ["window-size", "pick", "1920x1080", { windowSize: "1920x1080" }],
  ["res-scale", "pick", "1.5", { resScale: "1.5" }],
  ["aspect", "pick", "21:9", { aspect: "21:9" }],
  ["screen", "pick", "Studio Display", { display: "Studio Display" }],
  ["game-icon", "tick", true, { gameIcon: true }],
  ["upscale", "pick", "metalfx", { upscale: "metalfx" }],
  ["aa", "pick", "smaa", { aa: "smaa" }],
  ["sharpen", "slide", "0.45", { sharpen: 0.45 }],
  ["vibrance", "slide", "-0.25", { vibrance: -0.25 }],
  ["clarity", "slide", "0.1", { clarity: 0.1 }],
  ["shadows", "slide", "0.2", { shadows: 0.2 }],
  ["midtones", "slide", "-0.3", { midtones: -0.3 }],
  ["highlights", "slide", "0.4", { highlights: 0.4 }],
  ["contrast", "slide", "1.05", { contrast: 1.05 }],
  ["vignette", "slide", "0.5", { vignette: 0.5 }],
  ["grain", "slide", "0.15", { grain: 0.15 }],
  ["lut-preset", "pick", "film", { lutPreset: "film" }],
  ["lut-strength", "slide", "0.6", { lutStrength: 0.6 }],
  ["aniso", "pick", "8", { aniso: 8 }],
  ["gamma-on", "tick", true, { gammaOverride: true }],
  ["gamma", "slide", "1.07", { gamma: 1.07 }],
  ["gpu-light", "tick", false, { gpuLight: false }],
  ["gpu-ssao", "tick", false, { gpuSsao: false }],
  ["skip-occ", "tick", true, { skipOcclusionVolumes: true }],
  ["vsync", "tick", false, { vsync: false }],
  ["frame-gen", "tick", true, { frameGen: true }],
  ["show-fps", "tick", true, { showFps: true }],
  ["game-lang", "pick", "en", { gameLang: "en" }],
  ["voice-lang", "pick", "japanese", { voiceLang: "japanese" }],
  ["text-lang", "pick", "english", { textLang: "english" }],
  ["patch-fov", "tick", true, { patches: ["Extended FOV"] }],
  ["audio-volume", "slide", "37", { audioVolume: 37 }],
  ["audio-device", "pick", "AirPods", { audioDevice: "AirPods" }],
  ["install-dir", "pick", "  /Games/q2 ", { installDir: "/Games/q2" }],
  ["mouse-sens", "slide", "2.5", { mouseSens: 2.5 }],
  ["mouse-invert", "tick", true, { mouseInvertY: true }],
  ["mouse-invert-x", "tick", true, { mouseInvertX: true }],
  ["mouse-dz", "slide", "55", { mouseDeadzone: 55 }],
  ["mouse-capture", "tick", false, { mouseCapture: false }],
  ["mouse-on", "tick", false, { mouse: false }],
  ["rumble-strength", "slide", "150", { rumbleStrength: 150 }],
  ["heartbeat", "tick", false, { heartbeat: false }],
  ["adaptive-triggers", "tick", false, { adaptiveTriggers: false }],
  ["rumble-on", "tick", false, { rumble: false }],
  ["pad-light", "pick", "8000ff", { padLight: "8000ff" }],
  ["pad-light-hit", "tick", false, { padLightHit: false }],
  ["gyro", "pick", "60", { gyro: 60 }],
  ["gyro-always", "tick", true, { gyroAlways: true }],
  ["button-icons", "pick", "xbox", { buttonIcons: "xbox" }],
  ["extra-env", "type", "PS3_X=1\n# note", { extraEnv: "PS3_X=1\n# note" }],
  ["ui-lang", "pick", "pt-BR", { uiLang: "pt-BR" }],
];

test("changes made together give one save 250 ms after the last, whose record has the right type for every control", async () => {
  const page = await open_settings(
    {},
    {
      list_outputs: { ok: { screens: ["Built-in", "Studio Display"], audioOutputs: ["AirPods"] } },
      game_languages: { ok: { voice: ["english", "japanese"], text: ["brazilian", "english"] } },
    },
    { ready: ['#voice-lang option[value="japanese"]', '#audio-device option[value="AirPods"]'] },
  );
  const saved_before = (await saves(page)).length;

  // Ten changes, 20 ms apart: the delay restarts with each.
  const twins = [["q-vsync", "tick", false], ["q-fps", "tick", true], ["q-display", "pick", "fullscreen"], ["q-upscale", "pick", "metalfx"], ["vignette", "slide", "0.2"]];
  for (const step of [...twins, ...twins]) {
    await change(page, [step]);
    await page.clock.runFor(20);
  }
  await page.clock.runFor(249 - 20);
  assert.equal((await saves(page)).length, saved_before, "no save before 250 ms have passed since the last change");
  await page.clock.runFor(1);
  assert.equal((await saves(page)).length, saved_before + 1);

  // Every bound control in one go: one save holding exactly the expected record.
  await change(page, bound_controls.map(([id, how, value]) => [id, how, value]));
  await page.clock.runFor(250);
  const all = await saves(page);
  assert.equal(all.length, saved_before + 2);
  const expected = { ...english, showFps: true, upscale: "metalfx", vignette: 0.2 };
  for (const [, , , members] of bound_controls) Object.assign(expected, members);
  assert.deepEqual(all.at(-1), expected);
  for (const key of ["aniso", "gyro", "audioVolume", "mouseDeadzone", "rumbleStrength", "saveBackupsKeep"]) {
    assert.ok(Number.isInteger(all.at(-1)[key]), `${key} is a whole number`);
  }
});

test("the autosave indicator shows Saved for 1200 ms after the latest save, and the preview is fetched again", async () => {
  const page = await open_settings();
  await change(page, [["vsync", "tick", false]]);
  await save_answered(page);
  assert.ok(await has_class(page, "#save-state", "saving"));
  assert.equal(await page.textContent("#save-state-text"), "Saved");
  assert.equal(await page.locator(".autosave-chip.flash").count(), await page.locator(".autosave-chip").count());
  assert.equal((await page.evaluate(() => window.__calls.map((c) => c.cmd))).slice(-2).join(), "save_settings,launch_preview");

  await page.clock.runFor(1000);
  await change(page, [["vsync", "tick", true]]);
  await save_answered(page);
  await page.clock.runFor(1198);
  assert.ok(await has_class(page, "#save-state", "saving"), "a second save restarts the delay");
  await page.clock.runFor(2);
  assert.ok(!(await has_class(page, "#save-state", "saving")));
  assert.equal(await page.textContent("#save-state-text"), "Saved automatically");
  assert.equal(await page.locator(".autosave-chip.flash").count(), 0);
});

test("a failed save shows the launcher's text; the next change saves the copy again, and a good save clears it", async () => {
  const failure = "/Users/ana/Library/Application Support/quorvane2-recomp/launcher.json: Permission denied";
  const page = await open_settings({}, { save_settings: [{ error: failure }, { ok: null }] });
  await change(page, [["aniso", "pick", "16"]]);
  await save_answered(page);
  assert.ok(await has_class(page, "#save-state", "failed"));
  assert.equal(await page.textContent("#save-state-text"), failure);
  assert.ok(!(await has_class(page, "#save-state", "saving")));
  assert.ok(!(await page.evaluate(() => window.__calls.some((c) => c.cmd === "launch_preview" && c.args.settings.aniso === 16))));
  // The failure stays until a save works (no timer clears it).
  await page.clock.runFor(5000);
  assert.equal(await page.textContent("#save-state-text"), failure);

  await change(page, [["gyro", "pick", "100"]]);
  await save_answered(page);
  assert.ok(!(await has_class(page, "#save-state", "failed")));
  const last = (await saves(page)).at(-1);
  assert.equal(last.aniso, 16);
  assert.equal(last.gyro, 100);
  assert.equal(await page.textContent("#save-state-text"), "Saved");
});

test("presets: matched from the four values, custom while sharpen moves off, applied together", async () => {
  const balanced = { aniso: 4, aa: "fxaa", upscale: "", sharpen: 0.204 };
  const page = await open_settings(balanced);
  assert.equal(await page.inputValue("#preset"), "balanced");
  await change(page, [["sharpen", "slide", "0.25"]]);
  assert.equal(await page.inputValue("#preset"), "custom");
  await change(page, [["sharpen", "slide", "0.2"]]);
  assert.equal(await page.inputValue("#preset"), "balanced");

  await change(page, [["preset", "pick", "quality"]]);
  assert.equal(await page.inputValue("#aniso"), "16");
  assert.equal(await page.inputValue("#aa"), "smaa");
  assert.equal(await page.inputValue("#sharpen"), "0.35");
  assert.equal(await page.textContent("#sharpen-out"), "35%");
  assert.equal(await page.inputValue("#q-upscale"), "metalfx");
  await page.clock.runFor(250);
  assert.deepEqual((await saves(page)).at(-1), { ...english, aniso: 16, aa: "smaa", sharpen: 0.35, upscale: "metalfx" });

  // A change of one of the four from its own control turns the select to custom.
  await change(page, [["aa", "pick", ""]]);
  assert.equal(await page.inputValue("#preset"), "custom");
  await change(page, [["preset", "pick", "performance"]]);
  await page.clock.runFor(250);
  assert.deepEqual((await saves(page)).at(-1), { ...english, aniso: 0, aa: "", sharpen: 0, upscale: "" });
});

test("sliders show their display forms, and twins and dependent controls follow at once", async () => {
  const page = await open_settings({ contrast: 1.0, vibrance: -0.25, sharpen: 0, mouseSens: 0.35, gamma: 1, gpuLight: false, padLight: "off" });
  const out = (id) => page.textContent(`#${id}-out`);
  assert.equal(await out("contrast"), "normal");
  assert.equal(await out("vibrance"), "-25%");
  assert.equal(await out("sharpen"), "Off");
  assert.equal(await out("mouse-sens"), "0.35×");
  assert.equal(await out("gamma"), "1.00");
  assert.equal(await out("audio-volume"), "100%");
  await change(page, [["contrast", "slide", "1.05"], ["vibrance", "slide", "0.25"]]);
  assert.equal(await out("contrast"), "105%");
  assert.equal(await out("vibrance"), "+25%");

  assert.ok(await page.locator("#gpu-ssao").isDisabled());
  assert.ok(await page.locator("#pad-light-hit").isDisabled());
  assert.ok(await page.locator("#gyro-always").isDisabled());
  await change(page, [["gpu-light", "tick", true], ["gyro", "pick", "160"]]);
  assert.ok(!(await page.locator("#gpu-ssao").isDisabled()));
  assert.ok(!(await page.locator("#gyro-always").isDisabled()));

  await page.click('.nav[data-view="home"]');
  await page.click("#q-vsync");
  assert.equal(await page.isChecked("#vsync"), false);
  await change(page, [["display", "pick", "fullscreen"]]);
  assert.equal(await page.inputValue("#q-display"), "fullscreen");
  await change(page, [["mouse-on", "tick", false]]);
  for (const id of ["mouse-sens", "mouse-invert", "mouse-invert-x", "mouse-dz", "mouse-capture"]) {
    assert.ok(await page.locator(`#${id}`).isDisabled(), id);
  }
  // A disabled control keeps its value in the settings.
  await page.clock.runFor(250);
  assert.equal((await saves(page)).at(-1).mouseSens, 0.35);
});

test("selects keep a value that is not in their list, and the key is never changed by showing it", async () => {
  const page = await open_settings(
    { display: "LG UltraFine", audioDevice: "Old Headset", windowSize: "1024x768", aniso: 3 },
    { list_outputs: { ok: { screens: ["DELL", "Built-in", "DELL"], audioOutputs: ["Speakers"] } } },
    { ready: ['#screen option[value="LG UltraFine"]'] },
  );
  const options = (sel) => page.locator(`${sel} option`).evaluateAll((os) => os.map((o) => [o.value, o.textContent]));
  assert.deepEqual(await options("#screen"), [
    ["", "Main screen (default)"],
    ["1", "DELL (1)"],
    ["Built-in", "Built-in"],
    ["3", "DELL (3)"],
    ["LG UltraFine", "LG UltraFine (not connected)"],
  ]);
  assert.equal(await page.inputValue("#screen"), "LG UltraFine");
  assert.deepEqual((await options("#audio-device")).at(-1), ["Old Headset", "Old Headset (not connected)"]);
  assert.equal(await page.inputValue("#audio-device"), "Old Headset");
  assert.equal(await page.inputValue("#window-size"), "");
  assert.equal(await page.inputValue("#aniso"), "0");

  await change(page, [["vsync", "tick", false]]);
  await page.clock.runFor(250);
  const saved = (await saves(page)).at(-1);
  assert.deepEqual(
    [saved.display, saved.audioDevice, saved.windowSize, saved.aniso],
    ["LG UltraFine", "Old Headset", "1024x768", 3],
  );
});

test("restore defaults saves exactly the restored keys at once and reloads; a failed one keeps the page", async () => {
  const changed = {
    uiLang: "en", installDir: "/Games/out", gamePaths: ["/Games/QZRV41729"], saveBackupsKeep: 3, autoUpdateCheck: false,
    gpuLight: false, mouseInvertY: true, gamma: 1.1, aniso: 16, mouseDeadzone: 80, audioVolume: 20, rumbleStrength: 200,
    gameLang: "ja", windowMode: "borderless", buttonIcons: "xbox", voiceLang: "english", aa: "smaa", lutPath: "/l.png",
    display: "DELL", padLight: "off", extraEnv: "A=1", patches: ["Skip Intro"], mods: ["hd"], gyro: 60,
  };
  // The reset's save answers slowly: a change still pending must not be saved after it.
  const page = await open_settings(changed, { save_settings: [{ error: "disk full" }, { ok: null, delay: 400 }, { ok: null }] });
  await page.click('.nav[data-view="advanced"]');
  await page.click('.tab[data-tab="env"]');
  await page.click("#reset");
  await page.clock.runFor(1);
  assert.ok(await has_class(page, "#save-state", "failed"));
  assert.equal(await page.textContent("#save-state-text"), "disk full");
  assert.equal(await page.inputValue("#extra-env"), "A=1", "the page keeps its copy");

  const sent = [];
  page.on("console", (m) => m.text().startsWith("SAVE ") && sent.push(JSON.parse(m.text().slice(5))));
  await page.evaluate(() => {
    const invoke = window.__bridge.invoke;
    window.__bridge.invoke = (cmd, args) => {
      if (cmd === "save_settings") console.log(`SAVE ${JSON.stringify(args.settings)}`);
      return invoke(cmd, args);
    };
  });
  await change(page, [["extra-env", "type", "B=2"]]);
  await page.click("#reset");
  await Promise.all([page.waitForEvent("load"), page.clock.resume()]);
  assert.equal(sent.length, 1, "the reset saves at once, and the pending change is dropped");
  const kept = { uiLang: "en", installDir: "/Games/out", gamePaths: ["/Games/QZRV41729"], saveBackupsKeep: 3, autoUpdateCheck: false };
  assert.deepEqual(sent[0], { ...default_settings, ...kept });
});

test("the rumble test plays on the first gamepad at the set strength, or says why it cannot", async () => {
  const cases = [
    { pads: [], strength: 100, msg: "No controller seen: press a button on it first." },
    { pads: [null, { actuator: false }], strength: 100, msg: "This window cannot make the controller vibrate; the game still can." },
    { pads: [{ actuator: "fails" }], strength: 100, msg: "This window cannot make the controller vibrate; the game still can." },
    { pads: [null, { actuator: true }], strength: 50, msg: "", magnitude: 0.5 },
    { pads: [{ actuator: true }], strength: 200, msg: "", magnitude: 1 },
  ];
  for (const { pads, strength, msg, magnitude } of cases) {
    const page = await open_settings({ rumbleStrength: strength }, {}, { clock: false });
    await page.evaluate((pads) => {
      window.__effects = [];
      const made = pads.map((p) =>
        p === null
          ? null
          : {
              buttons: [],
              vibrationActuator: p.actuator
                ? {
                    playEffect: (type, params) => {
                      window.__effects.push({ type, params });
                      return p.actuator === "fails" ? Promise.reject(new Error("no")) : Promise.resolve("complete");
                    },
                  }
                : undefined,
            },
      );
      navigator.getGamepads = () => made;
    }, pads);
    await page.evaluate(() => (document.getElementById("rumble-test-msg").textContent = "old"));
    await page.evaluate(() => document.getElementById("rumble-test").click());
    await page.waitForFunction(() => document.getElementById("rumble-test-msg").textContent !== "old");
    if (msg) await page.waitForFunction((m) => document.getElementById("rumble-test-msg").textContent === m, msg);
    assert.equal(await page.textContent("#rumble-test-msg"), msg);
    if (magnitude !== undefined) {
      assert.deepEqual(await page.evaluate(() => window.__effects), [
        { type: "dual-rumble", params: { duration: 500, startDelay: 0, strongMagnitude: magnitude, weakMagnitude: magnitude } },
      ]);
    }
  }
});

test("the language restart row shows only for a game this page started with other languages, and restarts it", async () => {
  const { status_installed } = await import("../support/fake_bridge.mjs");
  const started = { ok: { log: "/g/game.log", backup: null, backupError: null, report: null } };
  const hidden = (page) => has_class(page, "#lang-restart-row", "hidden");

  // A running game that this page did not start: no signature, no row.
  const other = await open_settings({}, { get_status: { ok: { ...status_installed, gameRunning: true } } }, { clock: false });
  await other.click('.nav[data-view="game"]');
  await other.selectOption("#game-lang", "en");
  assert.ok(await hidden(other));

  const page = await open_settings(
    {},
    { get_status: { ok: status_installed }, play: started, stop_game: { ok: null }, game_languages: { ok: { voice: [], text: ["brazilian", "english"] } } },
    { clock: false, ready: ['#text-lang option[value="english"]'] },
  );
  await page.click("#play");
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "play"));
  await page.click('.nav[data-view="game"]');
  await page.selectOption("#game-lang", "en");
  assert.ok(!(await hidden(page)));
  await page.selectOption("#game-lang", "pt");
  assert.ok(await hidden(page), "back to the languages of the last start");
  await page.selectOption("#text-lang", "english");
  assert.ok(!(await hidden(page)));

  await page.click("#lang-restart");
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "stop_game"));
  assert.ok(await page.locator("#lang-restart").isDisabled());
  assert.equal((await page.evaluate(() => window.__calls.filter((c) => c.cmd === "play"))).length, 1, "the start waits for the exit");
  await page.evaluate(() => window.__emit("game-exit", 0));
  await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === "play").length === 2);
  await page.waitForFunction(() => !document.getElementById("lang-restart").disabled);
  assert.ok(await hidden(page), "the new start recorded the current languages");
});

test("a language restart starts the game again at its exit, or after 15 s when no exit comes", async () => {
  const { status_installed } = await import("../support/fake_bridge.mjs");
  const started = { ok: { log: "/g/game.log", backup: null, backupError: null, report: null } };
  const page = await open_settings(
    {},
    { get_status: { ok: status_installed }, play: started, stop_game: { ok: null }, game_languages: { ok: { voice: [], text: ["brazilian", "english"] } } },
    { ready: ['#text-lang option[value="english"]'] },
  );
  const plays = () => page.evaluate(() => window.__calls.filter((c) => c.cmd === "play").length);
  const restart = async (text_lang) => {
    await page.evaluate((lang) => {
      const select = document.getElementById("text-lang");
      select.value = lang;
      select.dispatchEvent(new Event("change"));
    }, text_lang);
    assert.ok(!(await has_class(page, "#lang-restart-row", "hidden")));
    await page.evaluate(() => document.getElementById("lang-restart").click());
    await page.clock.runFor(1);
  };
  // Only the test clock moves the page's timers: answers come at runFor.
  await page.evaluate(() => document.getElementById("play").click());
  await page.clock.runFor(1);
  assert.equal(await plays(), 1);

  await restart("english");
  assert.equal(await plays(), 1, "the start waits for the exit");
  await emit(page, "game-exit", 0);
  assert.equal(await plays(), 2, "the exit lets the start go at once");
  await page.clock.runFor(1);

  await restart("brazilian");
  await page.clock.runFor(14_998);
  assert.equal(await plays(), 2);
  await page.clock.runFor(1);
  assert.equal(await plays(), 3, "15 s without an exit");
});
