/*
 * Serves a headless shell's command table over loopback HTTP. POST /invoke/NAME runs a command and
 * waits for its answer, GET /events streams the shell's events as server-sent events, and POST
 * /dialog/KIND sets what later dialogs of that kind answer; with a page folder, its files are
 * served at "/". Impl holds all the state, and the constructor wires the routes and gives the
 * shell an event sink and a dialog-answer callback that both refer to Impl, so Impl must outlive
 * the shell's use of them. start binds and runs the server on its own thread, and stop, also
 * called from the destructor, stops the server and joins that thread. Each event subscriber has
 * its own channel, which broadcast fills and that connection's chunk provider drains.
 */
#include "tests/host/loopback_host.h"

#include <chrono>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <httplib.h>

#include "core/runtime.h"
#include "platform/channel.h"

namespace test_host {
namespace {

using Subscriber = platform::Channel<std::string>;

std::string sse_message(const shell::Event& event) {
  // e.g. seq 7, name "x" and payload {} give "id: 7\nevent: x\ndata: {}\n\n"; the blank line ends
  // the message.
  return fmt::format("id: {}\nevent: {}\ndata: {}\n\n", event.seq, event.name, event.payload.dump());
}

}  // namespace

struct LoopbackHost::Impl {
  Impl(shell::HeadlessShell& s, core::App& a, std::vector<core::Command> c, std::optional<std::filesystem::path> p)
      : shell(s), app(a), commands(std::move(c)), page_dir(std::move(p)) {}

  shell::HeadlessShell& shell;
  core::App& app;
  std::vector<core::Command> commands;
  std::optional<std::filesystem::path> page_dir;
  httplib::Server server;
  std::thread serving;
  std::mutex subscribers_mutex;
  std::list<std::shared_ptr<Subscriber>> subscribers;
  std::mutex dialogs_mutex;
  std::map<std::string, platform::Json> dialog_answers;

  void set_dialog(const httplib::Request& req, httplib::Response& res) {
    auto answer = platform::parse_strict(req.body);
    if (!answer) {
      res.status = 400;
      res.set_content("the request body is not JSON: " + answer.error(), "text/plain; charset=utf-8");
      return;
    }
    std::lock_guard lock(dialogs_mutex);
    // matches[1] is the kind from the route, one of open, save or message; a later POST of the
    // same kind replaces the answer.
    dialog_answers[req.matches[1]] = std::move(*answer);
    res.set_content("null", "application/json");
  }

  void broadcast(const shell::Event& event) {
    auto message = sse_message(event);
    std::lock_guard lock(subscribers_mutex);
    // The message is formatted once, outside the lock, and then queued to every current
    // subscriber.
    for (auto& subscriber : subscribers) subscriber->send(message);
  }

  void invoke(const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1];
    platform::Json args = platform::Json::object();
    // An empty body means no arguments, that is, an empty object.
    if (!req.body.empty()) {
      auto parsed = platform::parse_strict(req.body);
      if (!parsed) {
        res.status = 400;
        res.set_content("the request body is not JSON: " + parsed.error(), "text/plain; charset=utf-8");
        return;
      }
      args = std::move(*parsed);
    }
    // The shell's own "plugin:" names go the same way: its page channel checks and serves them.
    auto future = shell.invoke(commands, app, name, std::move(args));
    try {
      // get blocks this server thread until the shell answers.
      shell::Answer answer = future.get();
      res.set_header("X-Delivery-Seq", std::to_string(answer.seq));
      if (answer.result) {
        res.set_content(answer.result->dump(), "application/json");
      } else {
        res.status = 400;
        res.set_content(answer.result.error(), "text/plain; charset=utf-8");
      }
    } catch (const std::future_error&) {
      res.status = 500;
      res.set_content(fmt::format("command {} sent no reply", name), "text/plain; charset=utf-8");
    }
  }

  void events(httplib::Response& res) {
    // Shared because the list and both provider callbacks hold the channel, and those outlive this
    // call.
    auto subscriber = std::make_shared<Subscriber>();
    {
      std::lock_guard lock(subscribers_mutex);
      subscribers.push_back(subscriber);
    }
    // Sent first, so a client knows it is subscribed before it invokes anything.
    subscriber->send(": listening\n\n");
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [subscriber](std::size_t, httplib::DataSink& sink) {
          // Waits at most 500 ms for a message, so each connection writes at least twice a second.
          auto message = subscriber->receive_for(std::chrono::milliseconds(500));
          // The keep-alive comment also finds out when the client has gone.
          std::string text = message ? *message : std::string(": keep-alive\n\n");
          // A failed write returns false, which ends the stream and runs the release callback.
          return sink.write(text.data(), text.size());
        },
        [this, subscriber](bool) {
          std::lock_guard lock(subscribers_mutex);
          // Removed when the connection ends, so broadcast no longer queues to it.
          subscribers.remove(subscriber);
        });
  }
};

LoopbackHost::LoopbackHost(shell::HeadlessShell& shell, core::App& app, std::vector<core::Command> commands,
                           std::optional<std::filesystem::path> page_dir)
    : m_impl(std::make_unique<Impl>(shell, app, std::move(commands), std::move(page_dir))) {
  Impl& impl = *m_impl;
  // Every shell event goes to all current subscribers.
  impl.shell.set_event_sink([&impl](const shell::Event& event) { impl.broadcast(event); });
  impl.server.Post(R"(/invoke/(.+))",
                   [&impl](const httplib::Request& req, httplib::Response& res) { impl.invoke(req, res); });
  impl.server.Get("/events", [&impl](const httplib::Request&, httplib::Response& res) { impl.events(res); });
  impl.server.Post(R"(/dialog/(open|save|message))",
                   [&impl](const httplib::Request& req, httplib::Response& res) { impl.set_dialog(req, res); });
  impl.shell.set_dialog_answer([&impl](std::string_view kind, const platform::Json&) {
    std::lock_guard lock(impl.dialogs_mutex);
    auto it = impl.dialog_answers.find(std::string(kind));
    // No answer set for a kind means null, a cancelled dialog.
    return it == impl.dialog_answers.end() ? platform::Json(nullptr) : it->second;
  });
  // Without a page folder, only the three routes are served.
  if (impl.page_dir) impl.server.set_mount_point("/", impl.page_dir->string());
}

LoopbackHost::~LoopbackHost() { stop(); }

std::optional<int> LoopbackHost::start(int port) {
  Impl& impl = *m_impl;
  if (port == 0) {
    // Port 0 lets the system choose a free port; a negative result means the bind failed.
    port = impl.server.bind_to_any_port("127.0.0.1");
    if (port < 0) return std::nullopt;
  } else if (!impl.server.bind_to_port("127.0.0.1", port)) {
    return std::nullopt;
  }
  // listen_after_bind blocks, so it runs on its own thread until stop.
  impl.serving = std::thread([&impl] { impl.server.listen_after_bind(); });
  return port;
}

void LoopbackHost::stop() {
  m_impl->server.stop();
  // joinable covers a stop before any start, and the destructor's stop after an explicit one.
  if (m_impl->serving.joinable()) m_impl->serving.join();
}

std::vector<core::Command> test_commands() {
  return {
      {"test_emit_from_thread", core::Runs::main,
       [](const core::Args&, core::App& app) -> core::Result {
         // The event is emitted before this body replies; it must still reach the page after the reply.
         std::thread worker([&app] { app.shell.emit("test-event", platform::Json{{"from", "worker"}}); });
         worker.join();
         return platform::Json(nullptr);
       }},
      // Bodies that throw instead of answering, on each kind of thread.
      {"test_throw_on_main", core::Runs::main,
       [](const core::Args&, core::App&) -> core::Result { throw std::runtime_error("thrown on the main thread"); }},
      {"test_out_of_memory_in_task", core::Runs::task,
       [](const core::Args&, core::App&) -> core::Result { throw std::bad_alloc(); }},
      {"test_throw_in_pool", core::Runs::task_pool,
       [](const core::Args&, core::App& app) -> core::Result {
         // 42 is no std::exception, so the failure is reported as "unknown exception".
         app.runtime.run_blocking([] { throw 42; });
         return platform::Json(nullptr);
       }},
  };
}

}  // namespace test_host
