// A test program: the launcher as it runs (its start-up, wiring, window shell
// and page), with a watcher script added to the page and two commands for it.
// The watcher reports each document once its start-up has set the ready mark;
// the first document is then reloaded, and the second one's findings end the
// run as one line "FINDINGS {json}" and the exit code 0.
//
// Events emitted while the new document has not listened yet must reach it:
// when the second document starts, the program emits two "rebuild-line" events
// before the page's script has run.

#include <wx/app.h>
#include <wx/webview.h>
#include <wx/window.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/run.h"
#include "core/app.h"
#include "core/shell.h"
#include "core/window_start.h"
#include "platform/json.h"
#include "shell/wx/run_window.h"
#include "watchdog.h"

namespace {

using platform::Json;

// Runs at the start of every document of the top frame, after the launcher's bridge.
constexpr const char* watcher_script = R"js(
(() => {
  if (window !== window.top || !window.__bridge) return;
  const bridge = window.__bridge;
  // A script error of the page ends the run at once, with its text.
  const failed = (text) => bridge.invoke("probe_ready", { findings: { error: String(text) } });
  window.addEventListener("error", (e) => failed(e.message));
  window.addEventListener("unhandledrejection", (e) => failed(e.reason && e.reason.message ? e.reason.message : e.reason));
  bridge.invoke("probe_document", {}).then((count) => {
    const facts = () => {
      const ids = (selector) => [...document.querySelectorAll(selector)].map((el) => el.id || el.dataset.view || el.dataset.tab);
      return {
        document: count,
        ready: document.documentElement.dataset.ready === "true",
        lang: document.documentElement.lang,
        views: ids("section.view.active"),
        nav: ids(".nav.active"),
        panels: ids(".tab-panel.active"),
        homeNav: document.querySelector('.nav[data-view="home"]').textContent.trim(),
        rebuildLog: document.getElementById("log").textContent,
        notInstalledShown: !document.getElementById("not-installed").classList.contains("hidden"),
        // Shown headings and labels whose text is taller or wider than their box.
        clipped: [...document.querySelectorAll("h1, h2, h3, label, .opt-label, .nav, .tab, .brand-title, .brand-sub, button")]
          .filter((el) => el.getClientRects().length > 0)
          .filter((el) => el.scrollHeight > el.clientHeight || el.scrollWidth > el.clientWidth)
          .map((el) => `${el.textContent.trim()}: ${el.scrollWidth}x${el.scrollHeight} in ${el.clientWidth}x${el.clientHeight}`),
      };
    };
    let reported = false;
    const report = () => {
      if (reported || document.documentElement.dataset.ready === undefined) return;
      reported = true;
      bridge.invoke("probe_ready", { findings: facts() }).then((next) => {
        if (next === "reload") location.reload();
      });
    };
    new MutationObserver(report).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-ready"] });
    report();
  });
})();
)js";

struct Probe {
  std::mutex lock;
  int documents = 0;
  Json findings = Json::array();
  std::map<std::string, int> calls;
};
Probe probe;

// Each call is counted by name, then runs as the launcher's own command would.
std::vector<core::Command> counted(const std::vector<core::Command>& table) {
  std::vector<core::Command> out;
  for (const auto& command : table) {
    out.push_back({command.name, command.runs,
                   [name = std::string(command.name), run = command.run](const core::Args& args, core::App& app) {
                     {
                       std::lock_guard guard(probe.lock);
                       ++probe.calls[name];
                     }
                     return run(args, app);
                   }});
  }
  return out;
}

// A document starts: the second one (the reload) gets events while it has no listener yet.
core::Result document_started(const core::Args&, core::App& app) {
  int count = 0;
  {
    std::lock_guard guard(probe.lock);
    count = ++probe.documents;
  }
  if (count == 2) {
    app.shell.emit("rebuild-line", Json("held line 1"));
    app.shell.emit("rebuild-line", Json("held line 2"));
  }
  return Json(count);
}

// A document is ready: the first is reloaded, the second (or a script error) ends the run.
core::Result document_ready(const core::Args& args, core::App& app) {
  std::lock_guard guard(probe.lock);
  const Json& findings = args.raw("findings");
  probe.findings.push_back(findings);
  if (probe.findings.size() < 2 && !findings.contains("error")) return Json("reload");
  const Json out = {{"documents", probe.findings}, {"calls", probe.calls}};
  std::printf("FINDINGS %s\n", out.dump().c_str());
  std::fflush(stdout);
  app.shell.quit(0);
  return Json(nullptr);
}

// The page's web view, inside the launcher's one window.
wxWebView* find_web_view() {
  wxWindow* top = wxTheApp->GetTopWindow();
  if (top == nullptr) return nullptr;
  for (wxWindow* child : top->GetChildren()) {
    if (auto* view = wxDynamicCast(child, wxWebView)) return view;
  }
  return nullptr;
}

// The launcher's window, with the counted commands, the two probe commands and the watcher.
std::expected<int, std::string> probed_window(core::WindowStart& start) {
  // Kept until the process ends, as the launcher keeps its table: tasks may outlive the loop.
  static auto* const commands = new std::vector<core::Command>(counted(start.commands));
  commands->push_back({"probe_document", core::Runs::main, document_started});
  commands->push_back({"probe_ready", core::Runs::main, document_ready});
  static auto* const probed = new core::WindowStart{
      start.state, start.runtime, *commands, start.hooks, [&start](core::App& app) {
        start.startup_hook(app);
        // The page is still loading: the watcher is in place for its first document.
        wxWebView* view = find_web_view();
        if (view == nullptr || !view->AddUserScript(watcher_script, wxWEBVIEW_INJECT_AT_DOCUMENT_START)) {
          std::fputs("page_probe: the watcher could not be added to the web view\n", stderr);
          std::_Exit(4);
        }
      }};
  return shell::wx::run_window(*probed);
}

}  // namespace

int main(int argc, char** argv) {
  probe::give_up_after(std::chrono::seconds(120));
  return app::run(argc, argv, probed_window);
}
