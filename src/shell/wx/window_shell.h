#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app.h"
#include "core/window_start.h"
#include "core/shell.h"
#include "shell/page_channel.h"
#include "shell/wx/context.h"
#include "shell/wx/main_queue.h"

class wxFrame;
class wxWebView;
class wxWebViewEvent;
class wxIcon;

namespace shell::wx {

/// The launcher's window: one frame holding the web view that shows the page,
/// the page's channel carried by the web view's messages and scripts, and the
/// shell's dialogs.
class WindowShell final : public core::Shell, private PageTransport {
 public:
  WindowShell(AppContext context, core::WindowStart& start);

  /// Main thread, inside the wx application's start: opens the window, starts
  /// loading the page and calls the start-up hook. False when the window cannot be made.
  bool open_window();
  /// Main thread, when the loop has ended: nothing more reaches the page.
  void loop_ended();
  /// The code the process ends with.
  int exit_code() const { return m_exit_code.load(); }

  void emit(std::string_view event, platform::Json payload) override;
  bool post_to_main(std::function<void()> fn) override;
  void quit(int code) override;
  void restart() override;
  std::optional<std::filesystem::path> resource_dir() const override;
  std::optional<std::string> set_dock_icon(const std::optional<platform::RgbaImage>& picture) override;
  std::string bundle_identifier() const override;
  std::string version() const override;
  std::expected<std::unique_ptr<core::UpdateService>, std::string> update_service(
      std::chrono::seconds timeout) override;

 private:
  void on_message(wxWebViewEvent& event);
  void on_navigating(wxWebViewEvent& event);
  void send_event(const std::string& name, const platform::Json& payload) override;
  void serve_dialog(Dialog dialog, const platform::Json& args, core::Reply reply) override;
  void run_dialog(Dialog dialog, const platform::Json& args, const core::Reply& reply);
  void close_window();
  bool from_own_origin(const std::string& url) const;
  std::string origin() const;

  AppContext m_context;
  PageChannel m_channel{*this, *this, m_context.window.label, EventHolding::until_listened};
  core::WindowStart& m_start;
  core::App m_app;
  std::shared_ptr<MainQueue> m_queue = std::make_shared<MainQueue>();
  std::optional<std::filesystem::path> m_resource_dir;
  std::atomic<int> m_exit_code{0};

  // Main thread only.
  wxFrame* m_frame = nullptr;
  wxWebView* m_view = nullptr;
};

}  // namespace shell::wx
