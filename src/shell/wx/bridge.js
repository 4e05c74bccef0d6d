// Injected at document start into the window's top frame, before any page script.
// The page reaches the launcher only through window.__bridge; the launcher answers
// through window.__bridge_in. Both are fixed properties the page cannot replace.
(() => {
  "use strict";
  // Top frame only: a frame's own document start would otherwise drop the page's pending replies.
  if (window.__bridge || window !== window.top) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);

  // A rejected call reads as the launcher's plain text, both as .message and as a string.
  class BridgeError extends Error {
    toString() {
      return this.message;
    }
  }

  // Ids start at random so a late reply meant for a previous document cannot settle a call of this one.
  let nextId = 1 + Math.floor(Math.random() * 2 ** 40);
  const pending = new Map(); // id -> {resolve, reject}
  const listeners = new Map(); // event name -> Set of {fn}

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      let text;
      try {
        text = JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (err) {
        reject(new BridgeError(String(cmd) + ": the arguments cannot be sent: " + err.message));
        return;
      }
      pending.set(id, { resolve, reject });
      try {
        post(text);
      } catch (err) {
        pending.delete(id);
        reject(new BridgeError(String(cmd) + ": the launcher cannot be reached"));
      }
    });
  }

  // Registers `fn` for an event and tells the launcher, which holds the event's
  // earlier emissions until then. Answers a function that removes `fn` again.
  function listen(name, fn) {
    const event = String(name);
    if (typeof fn !== "function") throw new TypeError("listen needs a function");
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = { fn };
    set.add(entry);
    const registered = invoke("plugin:event|listen", { event }).catch(() => null);
    return () => {
      if (!set.delete(entry)) return;
      registered.then((eventId) => {
        if (eventId !== null) invoke("plugin:event|unlisten", { event, eventId }).catch(() => {});
      });
    };
  }

  function receive(message) {
    if (!message || typeof message !== "object") return;
    if (message.t === "reply") {
      const call = pending.get(message.id);
      if (!call) return;
      pending.delete(message.id);
      if (message.ok) call.resolve(message.v);
      else call.reject(new BridgeError(String(message.e)));
    } else if (message.t === "event") {
      const set = listeners.get(message.name);
      if (!set) return;
      for (const entry of [...set]) {
        try {
          entry.fn(message.v);
        } catch (err) {
          console.error(err);
        }
      }
    }
  }

  // Tells the launcher that a new document starts: replies owed to the old one are dropped.
  post(JSON.stringify({ t: "start" }));

  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, "__bridge", fixed(Object.freeze({ invoke, listen })));
  Object.defineProperty(window, "__bridge_in", fixed(receive));
})();
