#include "shell/wx/window_shell.h"

#include "shell/updater/service.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/webview.h>

#include "core/router.h"
#include "platform/dock_icon.h"
#include "platform/files.h"
#include "platform/relaunch.h"
#include "platform/self.h"
#include "shell/wx/asset_handler.h"
#include "shell/wx/capabilities.h"
#include "shell/wx/dialogs.h"
#include "shell/wx/evaluate.h"
#include "shell/wx/menu_bar.h"

namespace shell::wx {

extern const char bridge_script[];

namespace {

constexpr std::string_view scheme = "app";
constexpr std::string_view host = "localhost";
constexpr const char* message_handler = "ipc";
// Events nobody listens to yet are held up to this many per name; older ones go first.
constexpr std::size_t held_limit = 10000;
// On macOS the page's fields get their editing keys (Cmd+C and the rest) and the
// application its Quit from the menu bar; WebKitGTK handles those keys itself.
#ifdef __WXOSX__
constexpr bool window_has_menu_bar = true;
#else
constexpr bool window_has_menu_bar = false;
#endif

wxString wx_text(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }
std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

void log_line(std::string_view text) { std::fputs(fmt::format("[launcher] {}\n", text).c_str(), stderr); }

/// An icon of RGBA pixels (rows from the top, straight alpha).
wxIcon icon_from_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
  wxImage image(static_cast<int>(width), static_cast<int>(height));
  image.InitAlpha();
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = image.GetAlpha();
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    rgb[i * 3] = pixels[i * 4];
    rgb[i * 3 + 1] = pixels[i * 4 + 1];
    rgb[i * 3 + 2] = pixels[i * 4 + 2];
    alpha[i] = pixels[i * 4 + 3];
  }
  wxIcon icon;
  icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}

wxIcon icon_from_pixels(const IconPixels& pixels) { return icon_from_rgba(pixels, 32, 32); }

std::optional<std::filesystem::path> bundle_resources() {
  auto exe = platform::executable_path();
  if (!exe) return std::nullopt;
  std::error_code ec;
  auto canonical = std::filesystem::canonical(*exe, ec);
  if (ec) return std::nullopt;
  auto resources = canonical.parent_path().parent_path() / "Resources";
  if (!platform::is_dir(resources)) return std::nullopt;
  return resources;
}

}  // namespace

WindowShell::WindowShell(AppContext context, core::WindowStart& start)
    : m_context(std::move(context)),
      m_start(start),
      m_app{*this, start.state, start.runtime, &start.hooks},
      m_resource_dir(bundle_resources()) {}

std::string WindowShell::origin() const { return fmt::format("{}://{}", scheme, host); }

bool WindowShell::from_own_origin(const std::string& url) const { return url.starts_with(origin() + "/"); }

bool WindowShell::open_window() {
  const WindowConfig& config = m_context.window;
  m_frame = new wxFrame(nullptr, wxID_ANY, wx_text(config.title), wxDefaultPosition, wxDefaultSize,
                        config.resizable ? wxDEFAULT_FRAME_STYLE : (wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER));
  m_frame->SetName(wx_text(config.label));
  m_frame->SetIcon(icon_from_pixels(m_context.default_icon));
  m_frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == m_frame) {
      m_view = nullptr;
      m_frame = nullptr;
    }
    event.Skip();
  });

  m_view = wxWebView::New(wxWebViewBackendDefault);
  if (m_view == nullptr) return false;
  // macOS needs the scheme handler before the view is created.
  m_view->RegisterHandler(wxSharedPtr<wxWebViewHandler>(new AssetHandler(scheme, m_context.assets, m_context.csp)));
  if (!m_view->Create(m_frame, wxID_ANY)) return false;
  if (!m_view->AddScriptMessageHandler(message_handler)) return false;
  if (!m_view->AddUserScript(bridge_script, wxWEBVIEW_INJECT_AT_DOCUMENT_START)) return false;
  m_view->EnableContextMenu(false);
  m_view->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &WindowShell::on_message, this);
  m_view->Bind(wxEVT_WEBVIEW_NAVIGATING, &WindowShell::on_navigating, this);
  m_view->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent&) {});  // the page opens links through open_url
  if (window_has_menu_bar) {
    // wx names the application in its own menu's items ("Hide ...", "Quit ...") when the bar is made.
    wxTheApp->SetAppDisplayName(wx_text(config.title));
#ifdef __WXOSX__
    // Left on, wx empties a menu titled "Window" and fills it with its own
    // items, which have no Close.
    wxMenuBar::SetAutoWindowMenu(false);
#endif
    m_frame->SetMenuBar(build_menu_bar(window_menus(config.title), AppMenu::system));
    bind_menu_actions(*m_frame, *m_view, {config.title, m_context.version});
  }

  m_frame->SetClientSize(m_frame->FromDIP(wxSize(config.width, config.height)));
  m_frame->SetMinClientSize(m_frame->FromDIP(wxSize(config.min_width, config.min_height)));
  if (config.fullscreen) m_frame->ShowFullScreen(true);
  m_frame->Show();
  m_view->LoadURL(wx_text(fmt::format("{}/{}", origin(), config.url)));

  m_start.startup_hook(m_app);
  return true;
}

void WindowShell::loop_ended() {
  m_queue->close();
  m_view = nullptr;
  m_frame = nullptr;
}

// ---- page -> launcher

void WindowShell::on_navigating(wxWebViewEvent& event) {
  const std::string url = utf8(event.GetURL());
  // The window only ever shows the launcher's own page.
  if (!from_own_origin(url) && url != "about:blank") {
    event.Veto();
    log_line(fmt::format("refused to leave the page for {}", url));
  }
}

void WindowShell::on_message(wxWebViewEvent& event) {
  if (m_view == nullptr) return;
  const std::string url = utf8(m_view->GetCurrentURL());
  if (!from_own_origin(url)) {
    log_line(fmt::format("ignored a call from {}", url));
    return;
  }
  const std::string text = utf8(event.GetString());
  auto parsed = platform::Json::parse(text, nullptr, false);
  if (parsed.is_object() && parsed.contains("t") && parsed["t"] == "start") {
    on_page_start();
    return;
  }
  auto call = parse_call(text);
  if (!call) {
    log_line(fmt::format("ignored a call from the page: {}", call.error()));
    return;
  }
  handle_call(std::move(*call));
}

// A new document: replies still owed to the old one are dropped, and events
// wait until the new page listens again.
void WindowShell::on_page_start() {
  ++m_generation;
  m_listening.clear();
}

void WindowShell::handle_call(PageCall call) {
  auto reply = reply_to(call.id);
  if (call.problem) {
    reply(std::unexpected(*call.problem));
    return;
  }
  if (is_plugin_name(call.cmd)) {
    handle_plugin(call);
    return;
  }
  try {
    if (!core::route(m_start.commands, m_app, call.cmd, call.args, reply)) {
      reply(std::unexpected(core::unknown_command_error(call.cmd)));
    }
  } catch (const std::exception& error) {
    reply(std::unexpected(fmt::format("{}: {}", call.cmd, error.what())));
  }
}

void WindowShell::handle_plugin(const PageCall& call) {
  auto reply = reply_to(call.id);
  switch (check_plugin(call.cmd, m_context.window.label)) {
    case PluginCall::refused:
      reply(std::unexpected(refused_error(call.cmd)));
      return;
    case PluginCall::not_provided:
      reply(std::unexpected(not_provided_error(call.cmd)));
      return;
    case PluginCall::event_listen: {
      auto name = call.args.find("event");
      if (name == call.args.end() || !name->is_string()) {
        reply(std::unexpected(fmt::format("{}: the event name is missing", call.cmd)));
        return;
      }
      const std::string event = name->get<std::string>();
      const std::uint64_t id = m_next_listener++;
      m_listening[event].insert(id);
      reply(platform::Json(id));
      // What was emitted before anyone listened follows the reply, in order.
      auto held = m_held.find(event);
      if (held != m_held.end()) {
        auto events = std::move(held->second);
        m_held.erase(held);
        for (const auto& payload : events) deliver_event(event, payload);
      }
      return;
    }
    case PluginCall::event_unlisten: {
      auto name = call.args.find("event");
      auto id = call.args.find("eventId");
      if (name != call.args.end() && name->is_string() && id != call.args.end() && id->is_number_unsigned()) {
        // The page keeps receiving the event (its own listener list decides); this only forgets the id.
        auto it = m_listening.find(name->get<std::string>());
        if (it != m_listening.end()) it->second.erase(id->get<std::uint64_t>());
      }
      reply(platform::Json(nullptr));
      return;
    }
    case PluginCall::dialog_open:
    case PluginCall::dialog_save:
    case PluginCall::dialog_message:
      // Modal dialogs spin a loop of their own: never inside WebKit's message callback.
      wxTheApp->CallAfter([this, call, reply] { run_dialog(call, reply); });
      return;
  }
}

void WindowShell::run_dialog(const PageCall& call, core::Reply reply) {
  if (m_frame == nullptr) return reply(platform::Json(nullptr));
  const auto kind = check_plugin(call.cmd, m_context.window.label);
  if (kind == PluginCall::dialog_open) {
    OpenOptions options;
    if (auto problem = read_open(call.args, options)) return reply(std::unexpected(*problem));
    return reply(show_open(m_frame, options));
  }
  if (kind == PluginCall::dialog_save) {
    SaveOptions options;
    if (auto problem = read_save(call.args, options)) return reply(std::unexpected(*problem));
    return reply(show_save(m_frame, options));
  }
  MessageOptions options;
  if (auto problem = read_message(call.args, options)) return reply(std::unexpected(*problem));
  reply(platform::Json(show_message(m_frame, options)));
}

// ---- launcher -> page

core::Reply WindowShell::reply_to(std::uint64_t id) {
  const std::uint64_t generation = m_generation;
  return [this, queue = m_queue, generation, id](core::Result result) {
    auto script = reply_script(id, result);
    // Answered on the main thread (a main command): at once, so the reply is
    // ahead of every event the command's threads emit afterwards.
    if (on_main_thread()) {
      send_to_page(generation, script);
      return;
    }
    queue->push([this, generation, script = std::move(script)] { send_to_page(generation, script); });
  };
}

void WindowShell::send_to_page(std::uint64_t generation, const std::string& script) {
  if (m_view == nullptr || generation != m_generation) return;
  evaluate_script(*m_view, script);
}

void WindowShell::deliver_event(const std::string& name, const platform::Json& payload) {
  if (m_view == nullptr) return;
  if (!m_listening.contains(name)) {
    auto& held = m_held[name];
    if (held.size() == held_limit) held.pop_front();
    held.push_back(payload);
    return;
  }
  evaluate_script(*m_view, event_script(name, payload));
}

void WindowShell::emit(std::string_view event, platform::Json payload) {
  m_queue->push([this, name = std::string(event), payload = std::move(payload)] { deliver_event(name, payload); });
}

bool WindowShell::post_to_main(std::function<void()> fn) { return m_queue->push(std::move(fn)); }

// ---- the application

void WindowShell::close_window() {
  if (m_frame != nullptr) m_frame->Destroy();
  wxTheApp->ExitMainLoop();
}

void WindowShell::quit(int code) {
  m_queue->push([this, code] {
    m_exit_code = code;
    close_window();
  });
}

void WindowShell::restart() {
  m_queue->push([this] {
    if (auto started = platform::start_new_instance(); !started) {
      log_line(fmt::format("restart failed: {}", started.error()));
      return;
    }
    m_exit_code = 0;
    close_window();
  });
}

std::optional<std::filesystem::path> WindowShell::resource_dir() const { return m_resource_dir; }

std::optional<std::string> WindowShell::set_dock_icon(const std::optional<platform::RgbaImage>& picture) {
  if (m_frame == nullptr) return "the window is closed";
  if (!platform::mac::set_dock_icon(picture ? &*picture : nullptr)) return "AppKit could not read the composed image";
  // The window's own icon: where there is no Dock it stands in for it.
  m_frame->SetIcon(picture ? icon_from_rgba(picture->data, picture->width, picture->height)
                           : icon_from_pixels(m_context.default_icon));
  return std::nullopt;
}

std::string WindowShell::bundle_identifier() const { return m_context.identifier; }

std::string WindowShell::version() const { return m_context.version; }

std::expected<std::unique_ptr<core::UpdateService>, std::string> WindowShell::update_service(
    std::chrono::seconds timeout) {
  updater::Settings settings{m_context.updater.endpoints, m_context.updater.pubkey, std::nullopt};
  return updater::make_service(settings, m_context.version, timeout);
}

}  // namespace shell::wx
