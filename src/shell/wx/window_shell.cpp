/*
 * Runs the launcher's single window: a wx frame whose web view loads the page from the app
 * scheme's assets. Page calls come in through a script message handler, and replies and events go
 * back as evaluated scripts. open_window builds everything in order during wx's start-up, and
 * loop_ended cuts the page off when the loop stops. Between those two points the frame's destroy
 * event clears m_frame and m_view, and every send to the page first checks m_view. emit, quit and
 * restart push their work onto the main queue instead of touching wx directly.
 */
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
#include <wx/menu.h>
#include <wx/webview.h>

#include "core/router.h"
#include "platform/dock_icon.h"
#include "platform/files.h"
#include "platform/relaunch.h"
#include "platform/self.h"
#include "shell/wx/asset_handler.h"
#include "shell/wx/bridge_protocol.h"
#include "shell/wx/dialogs.h"
#include "shell/wx/evaluate.h"
#include "shell/wx/menu_bar.h"

namespace shell::wx {

// The bridge's source, injected at document start in open_window so it runs before the page's own
// scripts.
extern const char bridge_script[];

namespace {

constexpr std::string_view scheme = "app";
constexpr std::string_view host = "localhost";
// The name the page posts its calls through; it is registered on the view in open_window.
constexpr const char* message_handler = "ipc";
// On macOS the page's fields get their editing keys (Cmd+C and the rest) and the
// application its Quit from the menu bar; WebKitGTK handles those keys itself.
#ifdef __WXOSX__
constexpr bool window_has_menu_bar = true;
#else
constexpr bool window_has_menu_bar = false;
#endif

// The text is converted from explicit UTF-8 bytes and a length, so a string_view need not end in a
// null.
wxString wx_text(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }
std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

void log_line(std::string_view text) { std::fputs(fmt::format("[launcher] {}\n", text).c_str(), stderr); }

/// An icon of RGBA pixels (rows from the top, straight alpha).
wxIcon icon_from_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
  wxImage image(static_cast<int>(width), static_cast<int>(height));
  // InitAlpha gives the image an alpha plane, which GetAlpha would otherwise not have.
  image.InitAlpha();
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = image.GetAlpha();
  // Each 4-byte RGBA pixel is split into wx's 3-byte RGB plane and 1-byte alpha plane. For
  // example, pixel 2 reads bytes 8 to 11, writes rgb bytes 6 to 8, and writes alpha byte 2.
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

// The default icon is read as 32 by 32 pixels, so it must hold 32*32*4 bytes.
wxIcon icon_from_pixels(const IconPixels& pixels) { return icon_from_rgba(pixels, 32, 32); }

// Links to the executable are resolved first, then Resources is looked for two levels up. For
// example, /A.app/Contents/MacOS/exe gives /A.app/Contents/Resources. Any failure, or no such
// folder, gives nullopt.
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

// Members are built in declaration order, so m_channel is made after m_context, whose window label
// it reads. m_app is given this shell along with start's state, runtime and hooks.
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
  // Only the frame's own destroy clears both pointers, however it was destroyed, so later calls
  // see a closed window. Skip leaves wx's own handling to run.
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
  // The view is created inside the frame, then gets its message handler and bridge script before
  // any page is loaded.
  if (!m_view->Create(m_frame, wxID_ANY)) return false;
  if (!m_view->AddScriptMessageHandler(message_handler)) return false;
  if (!m_view->AddUserScript(bridge_script, wxWEBVIEW_INJECT_AT_DOCUMENT_START)) return false;
  m_view->EnableContextMenu(false);
  // Every page call arrives at on_message, and every navigation passes through on_navigating
  // first.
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
    // AppMenu::system leaves the application menu to wx, which names its items from the display
    // name set above.
    m_frame->SetMenuBar(build_menu_bar(window_menus(config.title), AppMenu::system));
    bind_menu_actions(*m_frame, *m_view, {config.title, m_context.version});
  }

  // Sizes are in device-independent pixels, scaled by FromDIP for the frame's display.
  m_frame->SetClientSize(m_frame->FromDIP(wxSize(config.width, config.height)));
  m_frame->SetMinClientSize(m_frame->FromDIP(wxSize(config.min_width, config.min_height)));
  if (config.fullscreen) m_frame->ShowFullScreen(true);
  m_frame->Show();
  m_view->LoadURL(wx_text(fmt::format("{}/{}", origin(), config.url)));

  // The start-up hook runs once the page load has been requested, still inside OnInit.
  m_start.startup_hook(m_app);
  return true;
}

// Closes the queue and forgets the frame and view, so a later emit or reply finds no view to write
// to.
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
  // The origin checked is that of the page currently loaded in the view.
  if (m_view == nullptr) return;
  const std::string url = utf8(m_view->GetCurrentURL());
  if (!from_own_origin(url)) {
    log_line(fmt::format("ignored a call from {}", url));
    return;
  }
  const std::string text = utf8(event.GetString());
  auto parsed = platform::Json::parse(text, nullptr, false);
  // A message of the form {"t": "start"} tells the channel that the page has started and is not
  // treated as a call. Anything else, including text that is not an object, goes to parse_call.
  if (parsed.is_object() && parsed.contains("t") && parsed["t"] == "start") {
    m_channel.page_started();
    return;
  }
  auto call = parse_call(text);
  if (!call) {
    log_line(fmt::format("ignored a call from the page: {}", call.error()));
    return;
  }
  // The reply captures the call id so its answer script reaches the right waiting call. If the
  // view is gone by the time the result comes, the reply is dropped.
  m_channel.receive(*call, m_start.commands, m_app, [this, id = call->id](const core::Result& result) {
    if (m_view != nullptr) evaluate_script(*m_view, reply_script(id, result));
  });
}

// dialog, args and reply are captured by value so they outlive the message callback that delivered
// them.
void WindowShell::serve_dialog(Dialog dialog, const platform::Json& args, core::Reply reply) {
  // Modal dialogs spin a loop of their own: never inside WebKit's message callback.
  wxTheApp->CallAfter([this, dialog, args, reply] { run_dialog(dialog, args, reply); });
}

void WindowShell::run_dialog(Dialog dialog, const platform::Json& args, const core::Reply& reply) {
  // With the window closed, every dialog answers null rather than an error.
  if (m_frame == nullptr) return reply(platform::Json(nullptr));
  if (dialog == Dialog::open) {
    OpenOptions options;
    // Arguments that fail to read answer the reader's problem as the error, and no dialog is
    // shown.
    if (auto problem = read_open(args, options)) return reply(std::unexpected(*problem));
    return reply(show_open(m_frame, options));
  }
  if (dialog == Dialog::save) {
    SaveOptions options;
    if (auto problem = read_save(args, options)) return reply(std::unexpected(*problem));
    return reply(show_save(m_frame, options));
  }
  // Any dialog other than open and save is served as a message box.
  MessageOptions options;
  if (auto problem = read_message(args, options)) return reply(std::unexpected(*problem));
  reply(platform::Json(show_message(m_frame, options)));
}

// ---- launcher -> page

void WindowShell::send_event(const std::string& name, const platform::Json& payload) {
  if (m_view != nullptr) evaluate_script(*m_view, event_script(name, payload));
}

void WindowShell::emit(std::string_view event, platform::Json payload) {
  // The name and payload are moved into the queued job, so the caller's view need not outlive the
  // call. Delivery happens on the main thread.
  m_queue->push([this, name = std::string(event), payload = std::move(payload)] {
    // Once the window is gone nothing is held for it.
    if (m_view != nullptr) m_channel.deliver_event(name, payload);
  });
}

bool WindowShell::post_to_main(std::function<void()> fn) { return m_queue->push(std::move(fn)); }

// ---- the application

void WindowShell::close_window() {
  // Destroying the frame clears m_frame and m_view through the destroy handler. ExitMainLoop then
  // lets OnRun in run_window return.
  if (m_frame != nullptr) m_frame->Destroy();
  wxTheApp->ExitMainLoop();
}

void WindowShell::quit(int code) {
  // The code is stored on the main thread just before the window closes, so exit_code read after
  // the loop sees it.
  m_queue->push([this, code] {
    m_exit_code = code;
    close_window();
  });
}

void WindowShell::restart() {
  m_queue->push([this] {
    // The new instance starts before this one closes. If it cannot start, the failure is logged
    // and the window stays open.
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
  // The Dock icon is set first, and the frame icon changes only if that succeeds. With no picture,
  // null is passed to the Dock call and the frame gets the default icon back.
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
  // A new service is made on each call from the context's endpoints and key; the third setting is
  // left empty.
  updater::Settings settings{m_context.updater.endpoints, m_context.updater.pubkey, std::nullopt};
  return updater::make_service(settings, m_context.version, timeout);
}

}  // namespace shell::wx
