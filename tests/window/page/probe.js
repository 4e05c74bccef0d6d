// Exercises the bridge against the probe's commands and reports what it saw.
const bridge = window.__bridge;
const findings = {};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until `done()` holds, for at most `ms` (a slow machine gets time, a fault does not hang).
async function until(done, ms) {
  for (let waited = 0; !done() && waited < ms; waited += 20) await sleep(20);
}

async function settle(promise) {
  try {
    return { ok: true, v: await promise };
  } catch (err) {
    return { ok: false, message: err.message, text: String(err) };
  }
}

async function probe() {
  findings.bridge = typeof bridge?.invoke === "function" && typeof bridge?.listen === "function";
  findings.bridgeFixed = (() => {
    try {
      window.__bridge_in = null;
    } catch {}
    return typeof window.__bridge_in === "function";
  })();

  // A frame of the page gets no bridge of its own.
  const frame = document.getElementById("frame");
  const loaded = () => frame.contentWindow.location.pathname === "/sub/index.html" && frame.contentDocument.readyState === "complete";
  await until(loaded, 15000);
  findings.frameBridge = typeof frame.contentWindow.__bridge;

  // Emitted by the launcher before this page existed: held until now.
  const early = [];
  bridge.listen("early", (v) => early.push(v));

  const value = { x: 1, text: "ação </script> \u2028 \"q\" ');alert(1);//", list: [1, 2.5, null, true], nested: { a: [] } };
  const echo = await settle(bridge.invoke("echo", { value }));
  findings.echo = echo.ok && JSON.stringify(echo.v) === JSON.stringify(value);

  findings.fail = await settle(bridge.invoke("fail", {}));
  findings.unknown = await settle(bridge.invoke("no_such_command", {}));
  findings.updater = await settle(bridge.invoke("plugin:updater|check", {}));
  findings.notProvided = await settle(bridge.invoke("plugin:window|title", {}));
  findings.badArgs = await settle(bridge.invoke("echo", [1, 2]));

  // A task emits from a worker thread; every event arrives, in order.
  const ticks = [];
  let allTicks;
  const ticked = new Promise((resolve) => (allTicks = resolve));
  bridge.listen("tick", (v) => {
    ticks.push(v);
    if (ticks.length === 300) allTicks();
  });
  const count = await settle(bridge.invoke("ticks", { count: 300 }));
  await Promise.race([ticked, sleep(15000)]);
  findings.ticks = { reply: count.v, received: ticks.length, ordered: ticks.every((v, i) => v === i) };

  // A main command's reply comes before the events its thread emits afterwards.
  const spawned = [];
  bridge.listen("spawned", (v) => spawned.push(v));
  await bridge.invoke("spawn_events", { count: 20 });
  findings.eventsBeforeReply = spawned.length;
  await until(() => spawned.length >= 20, 15000);
  findings.spawnedLater = spawned.length;

  // Pictures from data URLs load; connections elsewhere are refused before any request.
  findings.dataImage = await new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth === 1);
    img.onerror = () => resolve(false);
    img.src =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  });
  findings.fetchElsewhere = await fetch("https://example.invalid/x").then(
    () => "loaded",
    () => "refused",
  );

  findings.menuBar = await bridge.invoke("menu_bar", {});

  await sleep(200);
  findings.early = early;
  findings.inlineRan = window.inlineRan === true;
  findings.violations = window.violations;
  try {
    eval("1");
    findings.eval = "ran";
  } catch {
    findings.eval = "blocked";
  }
  document.getElementById("state").textContent = "done";
  // Events keep coming while the window closes and after its loop has ended.
  bridge.listen("storm", () => {});
  await bridge.invoke("storm", {});
  await sleep(50);
  await bridge.invoke("report", { findings });
}

// Each dialog is answered by the test's driver (xdotool) as its title says.
// The window's icon (the Dock icon here) changes between them: the driver looks at it.
async function dialogs() {
  const home = await bridge.invoke("home", {});
  const icons = await bridge.invoke("icon_files", {});
  findings.iconSet = await settle(bridge.invoke("dock_icon", { path: icons.png }));
  findings.questionReturn = await settle(
    bridge.invoke("plugin:dialog|message", {
      message: "Replace the saves?",
      title: "Probe question Return",
      kind: "warning",
      okLabel: "Restore",
      cancelLabel: "Keep",
    }),
  );
  findings.questionEscape = await settle(
    bridge.invoke("plugin:dialog|message", {
      message: "Replace the saves?",
      title: "Probe question Escape",
      kind: "info",
      okLabel: "Restore",
      cancelLabel: "Keep",
    }),
  );
  findings.iconDefault = await settle(bridge.invoke("dock_icon", {}));
  findings.save = await settle(
    bridge.invoke("plugin:dialog|save", {
      options: { title: "Probe save Return", defaultPath: home + "/probe-save.zip", filters: [{ name: "Zip", extensions: ["zip"] }] },
    }),
  );
  findings.open = await settle(
    bridge.invoke("plugin:dialog|open", { options: { title: "Probe open Escape", directory: true, defaultPath: home } }),
  );
  findings.home = home;
  await bridge.invoke("report", { findings, code: 7 });
}

// The first instance restarts the launcher; the new one reports which it follows.
async function restart() {
  const answer = await bridge.invoke("restart_once", {});
  if (answer !== "restarting") await bridge.invoke("report", { findings: { restart: answer } });
}

const modes = { bridge: probe, dialogs, restart };
bridge
  .invoke("mode", {})
  .then((mode) => modes[mode]())
  .catch((err) => bridge.invoke("report", { findings: { crashed: String(err), ...findings } }));
