// A test-only bridge over the loopback host: commands are POSTed to
// /invoke/<name> and events arrive as server-sent events from /events.
export function install_http_bridge(page) {
  return page.addInitScript(() => {
    const source = new EventSource("/events");
    window.__bridge = {
      async invoke(cmd, args) {
        const res = await fetch(`/invoke/${encodeURIComponent(cmd)}`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify(args ?? {}),
        });
        const text = await res.text();
        if (!res.ok) throw new Error(text);
        return text ? JSON.parse(text) : null;
      },
      listen(name, fn) {
        source.addEventListener(name, (e) => fn(JSON.parse(e.data)));
        return () => undefined;
      },
    };
  });
}
