/*
 * Runs a windowless main loop on whichever thread calls `run`, executing queued closures one at a
 * time in the order they were posted until `quit` wakes it. `invoke` and `emit` post closures that
 * reach the page channel on that loop. The channel hands replies back through the promise that
 * `invoke` made, and events through `send_event`, which records them for `events` and the sink.
 * Replies and events share one sequence counter. Every setter and getter takes the one mutex, so
 * tests may configure and inspect the shell from any thread while the loop runs.
 */
#include "shell/headless/headless_shell.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "shell/capabilities.h"

namespace shell {
namespace {

void log_failed_closure(const char* what) {
  std::fprintf(stderr, "[launcher] a closure on the main thread failed: %s\n", what);
}

}  // namespace

// The page is the launcher's main window, under the window's capability table.
HeadlessShell::HeadlessShell() : m_channel(*this, *this, std::string(granted_label), EventHolding::none) {}

HeadlessShell::~HeadlessShell() = default;

// Stores the loop's thread id so `on_main_thread` is true only on this thread, and only while
// `run` is executing; it is cleared again on exit.
int HeadlessShell::run() {
  {
    std::lock_guard lock(m_mutex);
    m_loop_thread = std::this_thread::get_id();
  }
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      // Quitting takes priority over pending work: once a quit code is set, the loop breaks even
      // if closures are still queued, and those closures are dropped below.
      m_wake.wait(lock, [&] { return m_quit_code || !m_queue.empty(); });
      if (m_quit_code) break;
      job = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // A throwing closure is logged and the loop continues, so one failed command cannot stop the
    // closures queued after it.
    try {
      job();
    } catch (const std::exception& e) {
      log_failed_closure(e.what());
    } catch (...) {
      log_failed_closure("unknown exception");
    }
  }
  // The queue is swapped out under the lock, and `m_ended` is set, so that any `post_to_main` call
  // made after this point returns false instead of queueing work that would never run.
  std::deque<std::function<void()>> dropped;
  int code = 0;
  {
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_loop_thread.reset();
    dropped.swap(m_queue);
    code = *m_quit_code;
  }
  // Destroyed outside the lock: a dropped closure may settle a waiting thread.
  dropped.clear();
  return code;
}

bool HeadlessShell::post_to_main(std::function<void()> fn) {
  {
    std::lock_guard lock(m_mutex);
    if (m_ended) return false;
    m_queue.push_back(std::move(fn));
  }
  m_wake.notify_one();
  return true;
}

// The name and payload are copied into the closure because `event` may not outlive this call;
// delivery then takes its place in the queue behind work posted earlier.
void HeadlessShell::emit(std::string_view event, platform::Json payload) {
  post_to_main(
      [this, name = std::string(event), payload = std::move(payload)] { m_channel.deliver_event(name, payload); });
}

// Runs on the main thread. The sequence number is taken here, and the event is stored under the
// lock so `events()` can read it from other threads; the sink is called after the lock is
// released.
void HeadlessShell::send_event(const std::string& name, const platform::Json& payload) {
  const Event event{name, payload, next_seq()};
  {
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
  }
  if (m_sink) m_sink(event);
}

void HeadlessShell::serve_dialog(Dialog kind, const platform::Json& args, core::Reply reply) {
  reply(dialog(dialog_name(kind), args));
}

// Not locked because only the main loop calls it; events and replies draw from this one counter,
// so a reply numbered 3 followed by an event numbered 4 shows their delivery order.
std::uint64_t HeadlessShell::next_seq() { return ++m_seq; }

void HeadlessShell::quit(int code) {
  {
    std::lock_guard lock(m_mutex);
    // Only the first code is kept: `quit(2)` followed by `quit(0)` exits with 2.
    if (!m_quit_code) m_quit_code = code;
  }
  m_wake.notify_one();
}

void HeadlessShell::restart() {
  {
    std::lock_guard lock(m_mutex);
    m_restart = true;
  }
  // If `quit` was already called, the loop still exits with that earlier code; only the restart
  // flag is added.
  quit(0);
}

std::optional<std::filesystem::path> HeadlessShell::resource_dir() const {
  std::lock_guard lock(m_mutex);
  return m_resource_dir;
}

std::optional<std::string> HeadlessShell::set_dock_icon(const std::optional<platform::RgbaImage>& picture) {
  std::lock_guard lock(m_mutex);
  m_dock_icons.push_back(picture);
  return std::nullopt;
}

std::string HeadlessShell::bundle_identifier() const { return "org.quorvane2.recomp.headless.test"; }

std::string HeadlessShell::version() const {
  std::lock_guard lock(m_mutex);
  return m_version.value_or(Q2_VERSION);
}

bool HeadlessShell::on_main_thread() const {
  std::lock_guard lock(m_mutex);
  return m_loop_thread == std::this_thread::get_id();
}

// `table` and `app` are captured by reference and must outlive the queued closure. If the loop has
// already ended, the closure is destroyed unposted, which destroys the only promise, and the
// future then reports a broken promise.
std::future<Answer> HeadlessShell::invoke(const std::vector<core::Command>& table, core::App& app, std::string name,
                                          platform::Json args) {
  // The promise breaks when every copy of the reply is gone unanswered.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  PageCall call{.cmd = std::move(name), .args = std::move(args)};
  post_to_main([this, &table, &app, call = std::move(call), promise = std::move(promise)] {
    m_channel.receive(call, table, app, [this, promise](const core::Result& result) {
      // The sequence number is taken when the answer is delivered on the main loop, not when the
      // call was made.
      promise->set_value(Answer{result, next_seq()});
    });
  });
  return answer;
}

// Not locked: it must be set before `run`, because the loop reads it without the mutex.
void HeadlessShell::set_event_sink(std::function<void(const Event&)> sink) { m_sink = std::move(sink); }

std::vector<Event> HeadlessShell::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

void HeadlessShell::set_dialog_answer(DialogAnswer answer) {
  std::lock_guard lock(m_mutex);
  m_dialog_answer = std::move(answer);
}

// The answer function is copied under the lock and called outside it, so it may itself call back
// into the shell; with no answer set, every dialog returns null (cancelled).
platform::Json HeadlessShell::dialog(std::string_view kind, const platform::Json& options) const {
  DialogAnswer answer;
  {
    std::lock_guard lock(m_mutex);
    answer = m_dialog_answer;
  }
  return answer ? answer(kind, options) : platform::Json(nullptr);
}

void HeadlessShell::set_resource_dir(std::optional<std::filesystem::path> dir) {
  std::lock_guard lock(m_mutex);
  m_resource_dir = std::move(dir);
}

void HeadlessShell::set_version(std::string version) {
  std::lock_guard lock(m_mutex);
  m_version = std::move(version);
}

std::vector<std::optional<platform::RgbaImage>> HeadlessShell::dock_icons() const {
  std::lock_guard lock(m_mutex);
  return m_dock_icons;
}

void HeadlessShell::set_update_settings(std::optional<updater::Settings> settings) {
  std::lock_guard lock(m_mutex);
  m_update_settings = std::move(settings);
}

void HeadlessShell::set_update_factory(
    std::function<std::expected<std::unique_ptr<core::UpdateService>, std::string>()> factory) {
  std::lock_guard lock(m_mutex);
  m_update_factory = std::move(factory);
}

std::expected<std::unique_ptr<core::UpdateService>, std::string> HeadlessShell::update_service(
    std::chrono::seconds timeout) {
  std::optional<updater::Settings> settings;
  std::function<std::expected<std::unique_ptr<core::UpdateService>, std::string>()> factory;
  {
    std::lock_guard lock(m_mutex);
    settings = m_update_settings;
    factory = m_update_factory;
  }
  // A test factory takes precedence over settings. Without either, the base Shell's answer is
  // used.
  if (factory) return factory();
  if (!settings) return core::Shell::update_service(timeout);
  return updater::make_service(*settings, version(), timeout);
}

bool HeadlessShell::restart_requested() const {
  std::lock_guard lock(m_mutex);
  return m_restart;
}

std::optional<int> HeadlessShell::quit_code() const {
  std::lock_guard lock(m_mutex);
  return m_quit_code;
}

}  // namespace shell
