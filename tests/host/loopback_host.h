#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/app.h"
#include "core/router.h"
#include "shell/headless/headless_shell.h"

namespace test_host {

/// An HTTP front for the headless shell on 127.0.0.1, for page tests and scripts:
/// POST /invoke/<name> (body: the JSON argument object) answers 200 with the JSON
/// reply or 400 with the plain-text error; GET /events streams server-sent events
/// (id: delivery number, event: name, data: JSON payload); every other GET serves
/// the page's files. Each answer carries its delivery number in "X-Delivery-Seq".
/// The shell's own "plugin:" names pass the window's capability check, as the
/// window's do. Dialogs the page asks for ("plugin:dialog|open", ...) answer null
/// (cancelled) until POST /dialog/<open|save|message> sets their answer (body: the JSON answer).
class LoopbackHost {
 public:
  LoopbackHost(shell::HeadlessShell& shell, core::App& app, std::vector<core::Command> commands,
               std::optional<std::filesystem::path> page_dir);
  ~LoopbackHost();
  LoopbackHost(const LoopbackHost&) = delete;
  LoopbackHost& operator=(const LoopbackHost&) = delete;

  /// Binds 127.0.0.1:port (0 picks a free port) and serves on a thread of its
  /// own; answers the port, or nullopt when it cannot bind.
  std::optional<int> start(int port);
  /// Stops serving and waits for the server thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

/// Commands only the host's test mode registers; "test_emit_from_thread" (main)
/// has a thread emit "test-event" and waits for it before it replies null.
std::vector<core::Command> test_commands();

}  // namespace test_host
