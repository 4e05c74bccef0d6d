#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "core/router.h"
#include "core/shell.h"
#include "platform/json.h"

namespace shell {

/// One call the page posted: {"id": N, "cmd": "name", "args": {...}}.
struct PageCall {
  std::uint64_t id = 0;
  std::string cmd;
  platform::Json args = platform::Json::object();
  /// Set when the call is answerable but not acceptable; the page gets this text.
  std::optional<std::string> problem;
};

/// The dialogs a page may ask the shell for.
enum class Dialog { open, save, message };

/// "open", "save" or "message".
std::string_view dialog_name(Dialog dialog);

/// How messages travel between the launcher and one page: all that differs
/// between the window, the headless shell and the loopback host. Main thread only.
class PageTransport {
 public:
  virtual ~PageTransport() = default;
  /// Hands an event to the page's listeners.
  virtual void send_event(const std::string& name, const platform::Json& payload) = 0;
  /// Shows a dialog with the call's arguments; its answer goes to `reply`, now or later.
  virtual void serve_dialog(Dialog dialog, const platform::Json& args, core::Reply reply) = 0;
};

/// Hands one call's answer to the page; called on the main thread.
using SendReply = std::function<void(const core::Result&)>;

/// Whether events wait for the page to listen to them by name ("plugin:event|listen").
enum class EventHolding {
  until_listened,  // the window's page: no event is lost before its listeners are there
  none,            // a page that takes every event as it comes (the headless shell's)
};

/// The page's side of a shell. It answers the page's calls: "plugin:" names
/// after the capability check (dialogs, event listening), every other name
/// through the router. It delivers each reply on the main thread ahead of the
/// events emitted after it, and holds events until the page listens to them.
class PageChannel {
 public:
  /// `window_label` is the page's window, as the capability table names it.
  PageChannel(core::Shell& shell, PageTransport& transport, std::string window_label, EventHolding holding);

  /// Main thread. A new document: replies still owed to the old one are
  /// dropped, and events wait until the new page listens again.
  void page_started();

  /// Main thread. Answers one call; its answer reaches `send` on the main thread.
  void receive(const PageCall& call, const std::vector<core::Command>& commands, core::App& app, SendReply send);

  /// Main thread. An emitted event: to the page if it listens, else held until it does.
  void deliver_event(const std::string& name, const platform::Json& payload);

 private:
  core::Reply reply_to(SendReply send);
  void serve_plugin(const PageCall& call, const core::Reply& reply);
  void listen(const PageCall& call, const core::Reply& reply);
  void unlisten(const PageCall& call, const core::Reply& reply);

  core::Shell& m_shell;
  PageTransport& m_transport;
  const std::string m_label;
  const EventHolding m_holding;

  // Main thread only.
  std::uint64_t m_generation = 0;  // counts documents: a reply goes only to the page that asked
  std::map<std::string, std::set<std::uint64_t>> m_listening;  // event -> listener ids of this document
  std::map<std::string, std::deque<platform::Json>> m_held;    // emitted before anyone listened
  std::uint64_t m_next_listener = 1;
};

}  // namespace shell
