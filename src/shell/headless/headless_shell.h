#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/router.h"
#include "core/shell.h"
#include "platform/json.h"
#include "shell/page_channel.h"
#include "shell/updater/service.h"

namespace shell {

/// One event as the page receives it; `seq` numbers every delivery (events and
/// replies share one count), so the delivery order can be checked.
struct Event {
  std::string name;
  platform::Json payload;
  std::uint64_t seq = 0;
};

/// A command's answer as delivered on the main thread.
struct Answer {
  core::Result result;
  std::uint64_t seq = 0;
};

/// Answers the page's dialogs ("open", "save", "message") from its options.
using DialogAnswer = std::function<platform::Json(std::string_view kind, const platform::Json& options)>;

/// The Shell without a window: a main loop that runs queued closures, events
/// and replies in order on the thread that calls `run`. Tests and the loopback
/// host drive the core through it, as the window's page would: through the same
/// page channel, whose page takes every event as it comes.
class HeadlessShell final : public core::Shell, private PageTransport {
 public:
  HeadlessShell();
  ~HeadlessShell() override;
  HeadlessShell(const HeadlessShell&) = delete;
  HeadlessShell& operator=(const HeadlessShell&) = delete;

  /// Runs the main loop on the calling thread until `quit`; answers the exit code.
  /// Closures still queued then are dropped unrun.
  int run();

  void emit(std::string_view event, platform::Json payload) override;
  bool post_to_main(std::function<void()> fn) override;
  void quit(int code) override;
  void restart() override;
  std::optional<std::filesystem::path> resource_dir() const override;
  std::optional<std::string> set_dock_icon(const std::optional<platform::RgbaImage>& picture) override;
  std::string bundle_identifier() const override;
  std::string version() const override;
  bool on_main_thread() const override;
  std::expected<std::unique_ptr<core::UpdateService>, std::string> update_service(
      std::chrono::seconds timeout) override;

  /// Any thread but the main one. Hands the call to the page channel on the
  /// main loop: a "plugin:" name after the window's capability check (dialogs
  /// answer what `set_dialog_answer` says), any other name through `table`. The
  /// future holds the answer (the unknown-command error for a name in no table),
  /// or a broken promise when the command never answers.
  std::future<Answer> invoke(const std::vector<core::Command>& table, core::App& app, std::string name,
                             platform::Json args);

  /// Before `run`. Called on the main thread with every event as it is delivered.
  void set_event_sink(std::function<void(const Event&)> sink);
  /// Any thread. The events delivered so far, in order.
  std::vector<Event> events() const;

  /// Any thread. Sets the answer the page's dialogs get; without one every dialog is cancelled (null).
  void set_dialog_answer(DialogAnswer answer);
  /// Any thread. The answer for one dialog request.
  platform::Json dialog(std::string_view kind, const platform::Json& options) const;

  void set_resource_dir(std::optional<std::filesystem::path> dir);
  /// Any thread. The version the shell answers from now on (by default the build's).
  void set_version(std::string version);
  /// Any thread. The update service's addresses, key and CA file; without them there is no service.
  void set_update_settings(std::optional<updater::Settings> settings);
  /// Any thread. Replaces how the update service is built (tests).
  void set_update_factory(std::function<std::expected<std::unique_ptr<core::UpdateService>, std::string>()> factory);
  /// Every Dock icon set so far, in order (nullopt: back to the default icon).
  std::vector<std::optional<platform::RgbaImage>> dock_icons() const;
  /// Whether `restart` was asked for.
  bool restart_requested() const;
  /// The loop's exit code once `quit` was called.
  std::optional<int> quit_code() const;

 private:
  void send_event(const std::string& name, const platform::Json& payload) override;
  void serve_dialog(Dialog kind, const platform::Json& args, core::Reply reply) override;
  std::uint64_t next_seq();

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  bool m_ended = false;
  std::optional<int> m_quit_code;
  std::optional<std::thread::id> m_loop_thread;

  std::uint64_t m_seq = 0;  // main thread only
  std::function<void(const Event&)> m_sink;
  std::vector<Event> m_events;
  DialogAnswer m_dialog_answer;
  std::optional<std::filesystem::path> m_resource_dir;
  std::optional<std::string> m_version;  // nullopt: the build's
  std::vector<std::optional<platform::RgbaImage>> m_dock_icons;
  bool m_restart = false;
  std::optional<updater::Settings> m_update_settings;
  std::function<std::expected<std::unique_ptr<core::UpdateService>, std::string>()> m_update_factory;
  PageChannel m_channel;  // main thread only
};

}  // namespace shell
