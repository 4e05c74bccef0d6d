import { test } from "node:test";
import assert from "node:assert/strict";
import { page_suite } from "../support/page.mjs";
import { default_settings } from "../support/fake_bridge.mjs";

const open = page_suite();
const path = "/Users/ana/Library/Application Support/quorvane2-recomp/input.toml";

/** Opens the Controls view in English with the file's bindings (and a stubbed gamepad list). */
async function open_controls({ bindings = {}, answers = {}, viewport } = {}) {
  const page = await open({
    viewport,
    answers: {
      get_settings: { ok: { ...default_settings, uiLang: "en" } },
      get_input_map: { ok: { path, exists: true, bindings } },
      save_input_map: { ok: path },
      reveal: { ok: null },
      ...answers,
    },
  });
  await page.evaluate(() => {
    window.__pad = { buttons: Array.from({ length: 18 }, () => ({ pressed: false, value: 0 })) };
    window.__pads = [];
    navigator.getGamepads = () => window.__pads;
  });
  await page.click('.nav[data-view="controls"]');
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "get_input_map"));
  await page.waitForFunction((p) => document.getElementById("controls-path").textContent === p || document.getElementById("controls-msg").textContent !== "", path);
  return page;
}

const cell = (page, control, column) => page.locator(`#controls-body tr[data-control="${control}"] td:nth-of-type(${column}) .bind`);
const columns = { keyboard: 1, mouseButtons: 2, controller: 3 };
const bind_button = (page, control, device) => cell(page, control, columns[device]);
const msg = (page) => page.textContent("#controls-msg");
const capturing = (page) => page.locator(".bind.capturing").count();

/** The bindings of the save_input_map calls so far. */
const saves = (page) => page.evaluate(() => window.__calls.filter((c) => c.cmd === "save_input_map").map((c) => c.args.bindings));

async function saved_after(page, count) {
  await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === "save_input_map").length >= n, count);
  return (await saves(page))[count - 1];
}

/** Waits two animation frames, so the gamepad poll has read the stubbed pad at least once. */
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));

function key_event(page, type, init) {
  return page.evaluate(([type, init]) => document.body.dispatchEvent(new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init })), [type, init]);
}

test("the file's bindings overlay the defaults, names take the editor's letter case, and unknown names survive a save", async () => {
  const page = await open_controls({
    bindings: { keyboard: { cross: ["space"], zoom: ["Joystick1"] }, mouseButtons: { r1: ["wheelup"] }, controller: {} },
  });
  assert.equal(await page.locator("#controls-body tr").count(), 24);
  assert.equal(await bind_button(page, "cross", "keyboard").textContent(), "Space");
  assert.equal(await bind_button(page, "circle", "keyboard").textContent(), "Q");
  assert.equal(await bind_button(page, "up", "keyboard").textContent(), "↑");
  assert.equal(await bind_button(page, "start", "keyboard").textContent(), "Return / KeypadEnter");
  assert.equal(await bind_button(page, "r1", "mouseButtons").textContent(), "Wheel up");
  assert.equal(await bind_button(page, "cross", "controller").textContent(), "✕ / A");
  assert.equal(await bind_button(page, "ls_up", "controller").textContent(), "—");
  assert.equal(await page.textContent('#controls-body tr[data-control="ls_left"] th'), "Left stick ←");
  assert.equal(await page.textContent("#controls-path"), path);

  // The unbind button shows while the pointer is over its cell.
  await page.hover('#controls-body tr[data-control="l3"] td:nth-of-type(1)');
  await page.locator('#controls-body tr[data-control="l3"] td:nth-of-type(1) .unbind').click();
  const saved = await saved_after(page, 1);
  assert.equal(Object.keys(saved.keyboard).length, 25);
  assert.deepEqual(saved.keyboard.cross, ["Space"]);
  assert.deepEqual(saved.keyboard.zoom, ["Joystick1"]);
  assert.deepEqual(saved.keyboard.l3, []);
  assert.deepEqual(saved.keyboard.ls_up, ["W"]);
  assert.deepEqual(saved.mouseButtons.r1, ["WheelUp"]);
  assert.deepEqual(saved.mouseButtons.l1, ["Middle", "Button4", "Button5", "Button6", "Button7", "Button8"]);
  assert.deepEqual(saved.mouseButtons.cross, []);
  assert.deepEqual(saved.controller.ls_up, []);
  assert.equal(Object.keys(saved.controller).length, 24);
  assert.equal(await bind_button(page, "l3", "keyboard").textContent(), "—");
  assert.equal(await msg(page), "");
});

test("a key binds to the captured control and moves from the control that had it", async () => {
  const page = await open_controls({ bindings: { keyboard: { cross: ["Space", "Z"] } } });
  await bind_button(page, "cross", "keyboard").click();
  assert.equal(await bind_button(page, "cross", "keyboard").textContent(), "Press a key…");
  assert.equal(await msg(page), "Waiting for input. Esc cancels.");
  await page.keyboard.press("KeyQ");
  const saved = await saved_after(page, 1);
  assert.deepEqual(saved.keyboard.cross, ["Q"]);
  assert.deepEqual(saved.keyboard.circle, []);
  assert.equal(await msg(page), "Q was moved here from ○.");
  assert.equal(await capturing(page), 0);

  // Keys by their physical code: Insert binds as Help, Backquote as Grave, IntlBackslash as Section.
  const cases = [["Insert", "Help"], ["Backquote", "Grave"], ["IntlBackslash", "Section"], ["Numpad7", "Keypad7"], ["F20", "F20"], ["Digit3", "3"]];
  for (const [i, [code, name]] of cases.entries()) {
    await bind_button(page, "l3", "keyboard").click();
    await key_event(page, "keydown", { code });
    assert.deepEqual((await saved_after(page, i + 2)).keyboard.l3, [name], code);
  }
});

test("during a keyboard capture unbindable keys say so and keep the capture; Cmd is ignored; Escape cancels", async () => {
  const page = await open_controls();
  await bind_button(page, "square", "keyboard").click();
  for (const code of ["CapsLock", "F21"]) {
    await key_event(page, "keydown", { code });
    assert.equal(await msg(page), `${code} cannot be bound (Cmd, Esc and Caps Lock belong to the window).`);
    assert.equal(await capturing(page), 1);
  }
  await key_event(page, "keydown", { code: "KeyT", metaKey: true });
  await key_event(page, "keydown", { code: "MetaLeft", metaKey: true });
  assert.equal(await capturing(page), 1);
  await page.keyboard.press("Escape");
  assert.equal(await capturing(page), 0);
  assert.equal(await msg(page), "");
  assert.deepEqual(await saves(page), []);
  assert.equal(await bind_button(page, "square", "keyboard").textContent(), "E");
});

test("mouse buttons, buttons 4 and 5 and the wheel bind to the captured control", async () => {
  const page = await open_controls();
  await bind_button(page, "r1", "mouseButtons").click();
  assert.equal(await bind_button(page, "r1", "mouseButtons").textContent(), "Click or scroll…");
  await page.mouse.move(400, 300);
  await page.mouse.down({ button: "middle" });
  await page.mouse.up({ button: "middle" });
  let saved = await saved_after(page, 1);
  assert.deepEqual(saved.mouseButtons.r1, ["Middle"]);
  assert.deepEqual(saved.mouseButtons.l1, ["Button4", "Button5", "Button6", "Button7", "Button8"]);
  assert.equal(await msg(page), "Middle was moved here from L1.");

  // Buttons 4 and 5 are synthetic: a browser page cannot press them.
  for (const [i, [button, name]] of [[3, "Button4"], [4, "Button5"]].entries()) {
    await bind_button(page, "triangle", "mouseButtons").click();
    await page.evaluate((b) => document.body.dispatchEvent(new MouseEvent("mousedown", { button: b, bubbles: true })), button);
    saved = await saved_after(page, i + 2);
    assert.deepEqual(saved.mouseButtons.triangle, [name]);
  }
  assert.deepEqual(saved.mouseButtons.l1, ["Button6", "Button7", "Button8"]);

  await bind_button(page, "l2", "mouseButtons").click();
  await page.mouse.wheel(0, -120);
  assert.deepEqual((await saved_after(page, 4)).mouseButtons.l2, ["WheelUp"]);
  await bind_button(page, "r2", "mouseButtons").click();
  await page.mouse.wheel(0, 120);
  assert.deepEqual((await saved_after(page, 5)).mouseButtons.r2, ["WheelDown"]);

  // Escape cancels a mouse capture too; a left click afterwards binds nothing.
  await bind_button(page, "square", "mouseButtons").click();
  await page.keyboard.press("Escape");
  assert.equal(await capturing(page), 0);
  await page.mouse.click(400, 300);
  assert.equal((await saves(page)).length, 5);
});

test("a gamepad button binds only once pressed anew; letters do nothing; the pick list binds without a pad", async () => {
  const page = await open_controls();
  const set_button = (i, pressed) => page.evaluate(([i, p]) => {
    window.__pad.buttons[i] = { pressed: p, value: p ? 1 : 0 };
    window.__pads = [null, window.__pad];
  }, [i, pressed]);

  await set_button(0, true); // cross's "a", held before the capture begins
  await bind_button(page, "circle", "controller").click();
  assert.equal(await bind_button(page, "circle", "controller").textContent(), "Press a button…");
  await frames(page);
  assert.equal(await capturing(page), 1, "a button held when the capture began does not bind");
  await page.keyboard.press("KeyQ");
  assert.equal(await capturing(page), 1, "a letter keeps a controller capture");
  await set_button(0, false);
  await frames(page);
  await set_button(0, true);
  const saved = await saved_after(page, 1);
  assert.deepEqual(saved.controller.circle, ["a"]);
  assert.deepEqual(saved.controller.cross, []);
  assert.equal(await msg(page), "✕ / A was moved here from ✕.");
  await set_button(0, false);

  // A trigger pressed halfway counts by its value.
  await bind_button(page, "l1", "controller").click();
  await page.evaluate(() => (window.__pad.buttons[7] = { pressed: false, value: 0.75 }));
  assert.deepEqual((await saved_after(page, 2)).controller.l1, ["righttrigger"]);
  await page.evaluate(() => (window.__pad.buttons[7] = { pressed: false, value: 0 }));

  await bind_button(page, "l3", "controller").click();
  await page.selectOption("#controls-body .pad-pick", "paddle1");
  assert.deepEqual((await saved_after(page, 3)).controller.l3, ["paddle1"]);
  assert.equal(await bind_button(page, "l3", "controller").textContent(), "Paddle 1");

  // A click elsewhere ends a controller capture.
  await bind_button(page, "r3", "controller").click();
  await page.click("#controls-path");
  assert.equal(await capturing(page), 0);
  assert.equal(await page.locator(".pad-pick").count(), 0);
});

test("restore defaults brings the default layout back and saves it; held inputs light their rows", async () => {
  const page = await open_controls({ bindings: { mouseButtons: { l1: [], r2: ["Left"], cross: ["Right"] }, keyboard: { cross: ["Q"] } } });
  await page.click("#controls-reset");
  assert.equal(await msg(page), "Default layout restored.");
  const saved = await saved_after(page, 1);
  assert.deepEqual(saved.mouseButtons.l1, ["Middle", "Button4", "Button5", "Button6", "Button7", "Button8"]);
  const with_mouse = Object.entries(saved.mouseButtons).filter(([, list]) => list.length > 0).map(([name]) => name);
  assert.deepEqual(with_mouse, ["l1", "r1", "r2"]);
  assert.deepEqual(saved.keyboard.cross, ["Space"]);
  assert.equal(Object.keys(saved.keyboard).length, 24);

  const held = () => page.locator("#controls-body tr.held").evaluateAll((rows) => rows.map((r) => r.dataset.control));
  await page.keyboard.down("KeyW");
  assert.deepEqual(await held(), ["ls_up"]);
  await page.keyboard.up("KeyW");
  assert.deepEqual(await held(), []);
  await page.evaluate(() => {
    window.__pad.buttons[12] = { pressed: true, value: 1 };
    window.__pads = [window.__pad];
  });
  await page.waitForFunction(() => document.querySelector('#controls-body tr[data-control="up"]').classList.contains("held"));
});

test("failed reads and saves show the launcher's text and keep the bindings as edited", async () => {
  const page = await open_controls({
    answers: {
      get_input_map: { error: `${path}: Permission denied` },
      save_input_map: { error: `${path}: Read-only file system` },
    },
  });
  assert.equal(await msg(page), `${path}: Permission denied`);
  assert.equal(await bind_button(page, "cross", "keyboard").textContent(), "Space");
  await bind_button(page, "cross", "keyboard").click();
  await page.keyboard.press("KeyZ");
  await page.waitForFunction((t) => document.getElementById("controls-msg").textContent === t, `${path}: Read-only file system`);
  assert.equal(await bind_button(page, "cross", "keyboard").textContent(), "Z");
  assert.ok(!(await page.locator("#save-state").evaluate((el) => el.classList.contains("saving"))));
});

test("Show the file saves first, then reveals the file", async () => {
  const page = await open_controls();
  await page.click("#controls-open");
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "reveal"));
  const list = await page.evaluate(() => window.__calls.map((c) => c.cmd));
  assert.deepEqual(list.slice(-2), ["save_input_map", "reveal"]);
  assert.deepEqual(await page.evaluate(() => window.__calls.at(-1).args), { path });
});

test("Return and Space press what the keyboard moved to: the sidebar, Restore defaults, a cell and its unbind button; Tab reaches a pick list", async () => {
  const page = await open_controls();
  const shown_view = () => page.evaluate(() => document.querySelector("section.view.active").id);
  const focused = () => page.evaluate(() => {
    const el = document.activeElement;
    return el.dataset.view ?? el.id ?? "";
  });
  const held = () => page.locator("#controls-body tr.held").evaluateAll((rows) => rows.map((r) => r.dataset.control));

  // A button a click focused keeps Space for the test: the cross row lights and nothing is clicked again.
  await page.click("#controls-reset");
  await saved_after(page, 1);
  await page.keyboard.down("Space");
  assert.deepEqual(await held(), ["cross"]);
  await page.keyboard.up("Space");
  await page.keyboard.press("Enter");
  assert.equal((await saves(page)).length, 1);

  // Reached by the keyboard, it takes Return.
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  assert.equal(await focused(), "controls-reset");
  await page.keyboard.press("Enter");
  await saved_after(page, 2);

  // The next stop is the first cell: Return starts its capture, and the next key binds, not that Return.
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  assert.equal(await bind_button(page, "cross", "keyboard").textContent(), "Press a key…");
  await key_event(page, "keydown", { code: "Enter", key: "Enter", repeat: true });
  assert.equal(await capturing(page), 1, "a held Return binds");
  assert.equal((await saves(page)).length, 2);
  await page.keyboard.press("KeyZ");
  assert.deepEqual((await saved_after(page, 3)).keyboard.cross, ["Z"]);
  assert.ok(await bind_button(page, "cross", "keyboard").evaluate((el) => el === document.activeElement), "the cell keeps the focus");

  // Its unbind button shows while the cell holds the focus, and Space presses it.
  const unbind = page.locator('#controls-body tr[data-control="cross"] td:nth-of-type(1) .unbind');
  assert.equal(await unbind.evaluate((el) => getComputedStyle(el).visibility), "visible");
  await page.keyboard.press("Tab");
  assert.ok(await unbind.evaluate((el) => el === document.activeElement));
  await page.keyboard.press("Space");
  assert.deepEqual((await saved_after(page, 4)).keyboard.cross, []);
  assert.equal(await bind_button(page, "cross", "keyboard").textContent(), "—");

  // A controller cell started from the keyboard: Tab reaches its pick list while the capture goes on.
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.closest("td")?.cellIndex), 3);
  await page.keyboard.press("Enter");
  assert.equal(await bind_button(page, "cross", "controller").textContent(), "Press a button…");
  await page.keyboard.press("Tab");
  assert.ok(await page.evaluate(() => document.activeElement.matches(".pad-pick")));
  assert.equal(await capturing(page), 1);
  await page.keyboard.press("Escape");
  assert.equal(await capturing(page), 0);

  // The sidebar: Space and Return open a view from Controls.
  await page.focus('.nav[data-view="performance"]');
  await page.keyboard.press("Tab");
  await page.keyboard.press("Space");
  assert.equal(await shown_view(), "view-game");
  await page.click('.nav[data-view="controls"]');
  await page.keyboard.press("Enter");
  assert.equal(await shown_view(), "view-controls", "a clicked button keeps Return for the test");
  await page.keyboard.press("Tab");
  assert.equal(await focused(), "advanced");
  await page.keyboard.press("Enter");
  assert.equal(await shown_view(), "view-advanced");
});

test("a controller capture keeps its prompt and pick list within the row; the editor's message stays in the window", async () => {
  for (const viewport of [{ width: 1100, height: 740 }, { width: 880, height: 600 }]) {
    const size = `${viewport.width}x${viewport.height}`;
    const page = await open_controls({ viewport });
    await bind_button(page, "cross", "controller").click();
    const boxes = await page.evaluate(() => {
      const box = (el) => el.getBoundingClientRect();
      const row = document.querySelector('#controls-body tr[data-control="cross"]');
      const cell = row.querySelector("td:nth-of-type(3)");
      const next = document.querySelector('#controls-body tr[data-control="circle"] td:nth-of-type(3) .bind');
      return { row: box(row), cell: box(cell), bind: box(cell.querySelector(".bind")), pick: box(cell.querySelector(".pad-pick")), next: box(next) };
    });
    const { row, cell, bind, pick, next } = boxes;
    for (const [name, b] of [["prompt", bind], ["pick list", pick]]) {
      assert.ok(b.top >= row.top && b.bottom <= row.bottom, `${size}: the ${name} reaches out of its row`);
      assert.ok(b.left >= cell.left && b.right <= cell.right, `${size}: the ${name} reaches out of its cell`);
    }
    assert.ok(bind.right <= pick.left, `${size}: the prompt and the pick list overlap`);
    assert.ok(bind.left === next.left && bind.right <= next.right, `${size}: the prompt is wider than its column`);
    assert.equal(await page.evaluate(() => document.querySelector(".bind.capturing").scrollWidth <= document.querySelector(".bind.capturing").clientWidth), true);

    // E moves from square to cross: the message shows in the window while the table's top is in sight.
    await page.keyboard.press("Escape");
    await bind_button(page, "cross", "keyboard").click();
    await page.keyboard.press("KeyE");
    await page.waitForFunction(() => document.getElementById("controls-msg").textContent === "E was moved here from □.");
    const msg = await page.locator("#controls-msg").evaluate((el) => el.getBoundingClientRect().toJSON());
    assert.ok(msg.top >= 0 && msg.bottom <= viewport.height, `${size}: the message sits at ${msg.top}..${msg.bottom}`);
    assert.equal(await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.id, [msg.left + 20, msg.top + msg.height / 2]), "controls-msg");
  }
});

test("a test key on a cell a click focused starts no capture, even after a binding has drawn the cell again", async () => {
  // [key bound to square, its name, test key, the row the test key lights]: Space is
  // cross's key, Return and Keypad Enter start's; a Tab bound in a capture moves no focus.
  const cases = [
    ["KeyE", "E", "Space", "cross"],
    ["KeyE", "E", "Enter", "start"],
    ["KeyE", "E", "NumpadEnter", "start"],
    ["Tab", "Tab", "Space", "cross"],
  ];
  for (const [bound, name, key, row] of cases) {
    const page = await open_controls();
    const held = () => page.locator("#controls-body tr.held").evaluateAll((rows) => rows.map((r) => r.dataset.control));
    await bind_button(page, "square", "keyboard").click();
    await page.keyboard.press(bound);
    assert.deepEqual((await saved_after(page, 1)).keyboard.square, [name]);
    assert.ok(await bind_button(page, "square", "keyboard").evaluate((el) => el === document.activeElement), "the cell keeps the focus");

    const where = `${bound} bound, then ${key}`;
    await page.keyboard.down(key);
    assert.deepEqual(await held(), [row], where);
    await page.keyboard.up(key);
    assert.equal(await capturing(page), 0, `${where}: a capture started`);
    await page.keyboard.press("KeyW");
    assert.equal(await capturing(page), 0, where);
    assert.equal((await saves(page)).length, 1, `${where}: W saved again`);
    assert.equal(await bind_button(page, "square", "keyboard").textContent(), name, where);
    assert.equal(await bind_button(page, "ls_up", "keyboard").textContent(), "W", where);
  }
});

test("after a binding, Space, Return and Keypad Enter on the cell are test keys until Tab or Shift+Tab moves the focus; then Return and Keypad Enter start a capture, after Escape too", async () => {
  const press_middle = async (page) => {
    await page.mouse.move(400, 300);
    await page.mouse.down({ button: "middle" });
    await page.mouse.up({ button: "middle" });
  };
  const pick_first = async (page) => {
    await page.keyboard.press("Tab");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
  };
  const press_pad_b = async (page) => {
    await page.evaluate(() => {
      window.__pad.buttons[1] = { pressed: true, value: 1 };
      window.__pads = [window.__pad];
    });
    await saved_after(page, 1);
    await page.evaluate(() => (window.__pad.buttons[1] = { pressed: false, value: 0 }));
    await frames(page);
  };
  // [square's column, what ends the capture Return started with a binding, how, what square then holds there]
  const ways = [
    ["keyboard", "Q", (page) => page.keyboard.press("KeyQ"), ["Q"]],
    ["mouseButtons", "the middle button", press_middle, ["Middle"]],
    ["controller", "the pick list's Return", pick_first, ["a"]],
    ["controller", "the pad's ○ button", press_pad_b, ["b"]],
  ];
  // [test key, the row it lights]
  const test_keys = [["Space", "cross"], ["Enter", "start"], ["NumpadEnter", "start"]];
  for (const [device, input, bind_by, bound] of ways) {
    for (const [key, row] of test_keys) {
      const where = `square's ${device} cell bound by ${input}, then ${key}`;
      const page = await open_controls();
      const square = bind_button(page, "square", device);
      const held = () => page.locator("#controls-body tr.held").evaluateAll((rows) => rows.map((r) => r.dataset.control));
      const square_focused = () => square.evaluate((el) => el === document.activeElement);

      await square.focus();
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      assert.ok(await square_focused(), `${where}: Tab did not reach the cell`);
      await page.keyboard.press("Enter");
      assert.equal(await capturing(page), 1, `${where}: Return started no capture`);
      await bind_by(page);
      assert.deepEqual((await saved_after(page, 1))[device].square, bound, where);
      assert.ok(await square_focused(), `${where}: the cell lost the focus`);

      // Tested twice: a press swallowed once would hide a capture.
      for (const time of ["once", "twice"]) {
        await page.keyboard.down(key);
        assert.deepEqual(await held(), [row], `${where} ${time}`);
        await page.keyboard.up(key);
        assert.equal(await capturing(page), 0, `${where} ${time}: a capture started`);
      }
      await page.keyboard.down("KeyW");
      assert.deepEqual(await held(), ["ls_up"], `${where}, then W`);
      await page.keyboard.up("KeyW");
      assert.equal(await capturing(page), 0, `${where}, then W`);
      const saved = await saves(page);
      assert.equal(saved.length, 1, `${where}: saved again`);
      assert.deepEqual(saved[0][device].square, bound, where);
      assert.deepEqual(saved[0].keyboard.ls_up, ["W"], where);
      assert.equal(await bind_button(page, "ls_up", "keyboard").textContent(), "W", where);

      // Tab away and Shift+Tab back: Return, as Keypad Enter, starts a capture again, and again after Escape cancelled it.
      for (const press of ["Enter", "NumpadEnter"]) {
        await page.keyboard.press("Tab");
        await page.keyboard.press("Shift+Tab");
        assert.ok(await square_focused(), `${where}: Shift+Tab did not come back to the cell`);
        for (const round of ["reached by Shift+Tab", "after Escape"]) {
          await page.keyboard.press(press);
          assert.equal(await capturing(page), 1, `${where}: ${press} ${round} started no capture`);
          await page.keyboard.press("Escape");
          assert.equal(await capturing(page), 0, `${where}: Escape ${round}`);
        }
      }
      assert.equal((await saves(page)).length, 1, where);
    }
  }
});

test("Tab and Shift+Tab stop at the same controls of the table, each unbind button included, and it shows while it has the focus", async () => {
  const page = await open_controls();
  const focused = () => page.evaluate(() => {
    const el = document.activeElement;
    return el.closest("#controls-body") ? `${el.closest("tr").dataset.control} ${el.closest("td").dataset.device} ${el.className}` : el.id;
  });
  await page.click("#controls-reset");
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  assert.equal(await focused(), "controls-reset");
  const forward = [];
  for (let i = 0; i < 9; i++) {
    await page.keyboard.press("Tab");
    forward.push(await focused());
  }
  // Cross and circle have no mouse binding: no unbind button there.
  assert.deepEqual(forward, [
    "cross keyboard bind", "cross keyboard unbind", "cross mouseButtons bind", "cross controller bind", "cross controller unbind",
    "circle keyboard bind", "circle keyboard unbind", "circle mouseButtons bind", "circle controller bind",
  ]);
  const backward = [];
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press("Shift+Tab");
    backward.push(await focused());
    const shown = await page.evaluate(() => {
      const el = document.activeElement;
      const box = el.getBoundingClientRect();
      const style = getComputedStyle(el);
      return style.visibility === "visible" && style.opacity === "1" && el.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
    });
    assert.ok(shown, `${backward.at(-1)} has the focus but does not show`);
  }
  assert.deepEqual(backward, forward.slice(0, -1).reverse());

  // Reached backwards, an unbind button takes Space.
  assert.equal(await focused(), "cross keyboard bind");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Space");
  assert.deepEqual((await saved_after(page, 2)).keyboard.cross, []);
});

/**
 * After two animation frames: null when the focused control of the table is in
 * sight above the message line stuck to the window's bottom, else where both sit.
 */
const hidden_focus = (page) => page.evaluate(async () => {
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const el = document.activeElement;
  if (!el.closest("#controls-body")) return "outside the table";
  const box = el.getBoundingClientRect();
  const line = document.getElementById("controls-msg").getBoundingClientRect();
  const main = document.getElementById("main").getBoundingClientRect();
  const on_top = el.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
  if (box.top >= main.top && box.bottom <= line.top && on_top) return null;
  const row = el.closest("tr")?.dataset.control ?? el.id;
  return `${row} ${el.className} at ${Math.round(box.top)}..${Math.round(box.bottom)}, the message at ${Math.round(line.top)}..${Math.round(line.bottom)}`;
});

/** Clicks, where it is now (no scrolling first), the keyboard cell of the last row wholly in the window; gives that row. */
async function click_bottom_row(page) {
  const { row, x, y } = await page.evaluate(() => {
    const main = document.getElementById("main").getBoundingClientRect();
    const rows = [...document.querySelectorAll("#controls-body tr")];
    const tr = rows.filter((r) => r.getBoundingClientRect().bottom <= main.bottom).at(-1);
    const box = tr.querySelector("td .bind").getBoundingClientRect();
    return { row: tr.dataset.control, x: box.left + 10, y: box.top + box.height / 2 };
  });
  await page.mouse.click(x, y);
  return row;
}

test("a control of the table that has the focus stays in sight above the message line", async () => {
  for (const viewport of [{ width: 1100, height: 740 }, { width: 880, height: 600 }]) {
    const size = `${viewport.width}x${viewport.height}`;
    let page = await open_controls({ viewport });

    // A click on a cell at the window's bottom starts a capture, whose hint comes up over it.
    const row = await click_bottom_row(page);
    assert.equal(await msg(page), "Waiting for input. Esc cancels.");
    assert.equal(await hidden_focus(page), null, `${size}: the capture of ${row}`);
    await page.keyboard.press("Escape");

    // Return on Restore defaults, then down the whole table one Tab at a time.
    await page.evaluate(() => (document.getElementById("main").scrollTop = 0));
    await page.focus("#controls-reset");
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    assert.equal(await msg(page), "Default layout restored.");
    let stops = 0;
    for (;;) {
      await page.keyboard.press("Tab");
      const problem = await hidden_focus(page);
      if (problem === "outside the table") break;
      stops++;
      assert.equal(problem, null, `${size}, stop ${stops}`);
    }
    assert.ok(stops > 72, `${size}: ${stops} stops`);

    // A failed save's text, longer than the hint, comes up after the binding.
    page = await open_controls({ viewport, answers: { save_input_map: { error: `${path}: Read-only file system` } } });
    const last = await click_bottom_row(page);
    await page.keyboard.press("KeyZ");
    await page.waitForFunction(() => document.getElementById("controls-msg").textContent.endsWith("Read-only file system"));
    assert.equal(await hidden_focus(page), null, `${size}: the failed save of ${last}`);
  }
});

test("arrow keys step through the pick list without binding; Return binds the entry it shows", async () => {
  const page = await open_controls();
  const picked = () => page.evaluate(() => document.querySelector("#controls-body .pad-pick")?.value ?? "no pick list");
  await bind_button(page, "l3", "controller").click();
  await page.keyboard.press("Tab");
  assert.ok(await page.evaluate(() => document.activeElement.matches(".pad-pick")));
  for (const [key, value] of [["ArrowDown", "a"], ["ArrowDown", "b"], ["ArrowDown", "x"], ["ArrowUp", "b"], ["ArrowDown", "x"]]) {
    await page.keyboard.press(key);
    assert.equal(await picked(), value, key);
    assert.equal(await capturing(page), 1, `${key} to ${value} ended the capture`);
    assert.deepEqual(await saves(page), [], `${key} to ${value} bound it`);
  }
  await page.keyboard.press("Enter");
  assert.deepEqual((await saved_after(page, 1)).controller.l3, ["x"]);
  assert.equal((await saves(page)).length, 1);
  assert.equal(await msg(page), "□ / X was moved here from □.");
  assert.equal(await capturing(page), 0);
  assert.ok(await bind_button(page, "l3", "controller").evaluate((el) => el === document.activeElement), "the cell keeps the focus");

  // Return on the list's first entry binds nothing and keeps the capture (the
  // cell, just bound, starts one with Return once the keyboard reached it again).
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  assert.equal(await capturing(page), 1);
  assert.equal((await saves(page)).length, 1);
});

/**
 * The bound names a cell of the table cuts: a name shown alone must show
 * whole, and a list ending in "…" (whole in the tooltip) its first name.
 */
const cut_names = (page) => page.evaluate(() => {
  const ellipsis = document.createElement("canvas").getContext("2d");
  const cut = [];
  for (const button of document.querySelectorAll("#controls-body .bind:not(.capturing)")) {
    const text = button.firstChild;
    const shown = button.textContent;
    const style = getComputedStyle(button);
    const room = button.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const first = shown.split(" / ")[0];
    const range = document.createRange();
    range.setStart(text, 0);
    range.setEnd(text, first.length);
    ellipsis.font = style.font;
    const needs = range.getBoundingClientRect().width + (first === shown ? 0 : ellipsis.measureText("…").width);
    if (needs > room) cut.push(`${button.closest("tr").dataset.control} ${button.closest("td").dataset.device} "${shown}" in ${Math.round(room)}px`);
  }
  return cut;
});

test("a controller capture leaves every bound name in sight in the other columns, at both sizes in both languages", async () => {
  for (const viewport of [{ width: 1100, height: 740 }, { width: 880, height: 600 }]) {
    for (const uiLang of ["pt-BR", "en"]) {
      const where = `${viewport.width}x${viewport.height} in ${uiLang}`;
      const page = await open_controls({ viewport, answers: { get_settings: { ok: { ...default_settings, uiLang } } } });
      assert.deepEqual(await cut_names(page), [], where);
      await bind_button(page, "cross", "controller").click();
      assert.equal(await page.locator(".pad-pick").count(), 1);
      assert.deepEqual(await cut_names(page), [], `${where}, capturing`);
      assert.ok(await page.locator(".bind.capturing").evaluate((el) => el.scrollWidth <= el.clientWidth), `${where}: the prompt is cut`);
      const pick_cut = await page.locator(".pad-pick").evaluate((pick) => {
        const style = getComputedStyle(pick);
        const probe = document.createElement("canvas").getContext("2d");
        probe.font = style.font;
        const room = pick.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return probe.measureText(pick.options[0].text).width > room;
      });
      assert.equal(pick_cut, false, `${where}: the pick list's "${await page.locator(".pad-pick option").first().textContent()}" is cut`);
    }
  }
});
