#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/rgba_image.h"
#include "core/update_service.h"

namespace core {

/// The seven events the page listens to, with their payloads.
namespace events {
/// Text: one output line of the Homebrew install.
inline constexpr std::string_view setup_line = "setup-line";
/// 32-bit signed integer: the install's exit code, -1 for a signal or no status.
inline constexpr std::string_view setup_exit = "setup-exit";
/// Text: one output line of the rebuild.
inline constexpr std::string_view rebuild_line = "rebuild-line";
/// 32-bit signed integer: the rebuild's exit code, -1 as above.
inline constexpr std::string_view rebuild_exit = "rebuild-exit";
/// 32-bit signed integer: the game's exit code, -1 as above.
inline constexpr std::string_view game_exit = "game-exit";
/// No payload (null).
inline constexpr std::string_view report_changed = "report-changed";
/// Record with the keys "downloaded", "total" and "phase", in this order.
inline constexpr std::string_view update_progress = "update-progress";
}  // namespace events

/// Everything the core needs of the window (or of the headless stand-in in tests).
/// The core and the modules reach the shell only through this interface.
class Shell {
 public:
  virtual ~Shell() = default;

  /// Any thread. Queues an event for the page; events reach the page on the main
  /// thread in the order emitted, and none is lost before the page listens.
  virtual void emit(std::string_view event, platform::Json payload) = 0;

  /// Any thread. Queues `fn` to run on the main thread, in order with events and
  /// replies. Answers false when the main loop has ended (fn will never run).
  virtual bool post_to_main(std::function<void()> fn) = 0;

  /// Any thread. Ends the application with this exit code.
  virtual void quit(int code) = 0;

  /// Any thread. Starts a new instance of the launcher, then quits.
  virtual void restart() = 0;

  /// The application's resource folder (Contents/Resources of the bundle), if known.
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;

  /// Main thread only. Shows the decoded picture as the Dock icon, or the
  /// launcher's default icon again with nullopt; reads no file. Answers what
  /// failed, leaving the icon as it was.
  virtual std::optional<std::string> set_dock_icon(const std::optional<platform::RgbaImage>& picture) = 0;

  virtual std::string bundle_identifier() const = 0;
  virtual std::string version() const = 0;

  /// Any thread. Whether the caller is the thread that runs the main loop; by
  /// default the process's first thread, where the window's loop runs.
  virtual bool on_main_thread() const;

  /// Any thread. Builds the update service from the embedded configuration with
  /// this request time-out; by default there is none.
  virtual std::expected<std::unique_ptr<UpdateService>, std::string> update_service(std::chrono::seconds timeout);
};

/// Any thread. Runs `fn` on the main thread and waits for it (on the main thread
/// itself it runs at once). Answers false, without running it, once the main loop is gone.
bool run_on_main_and_wait(Shell& shell, const std::function<void()>& fn);

}  // namespace core
