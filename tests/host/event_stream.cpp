/*
 * Listens to a loopback host's GET /events on a background thread and keeps the server-sent events
 * for a test to read or wait on. Each received chunk goes through take, which cuts complete
 * messages at a blank line and records them under the one mutex that also guards the readers and
 * the stop flag. The condition variable is notified after each chunk and when the stream ends,
 * which wakes the constructor's subscription wait and wait_until. The destructor sets the stop
 * flag, which the listener sees at its next chunk, then joins.
 */
#include "tests/host/event_stream.h"

#include <httplib.h>

#include <chrono>

namespace test_host {
namespace {

// The value of the "field: " line in one server-sent message, or "".
std::string field(std::string_view message, std::string_view name) {
  // Only a line starting with the full "name: " matches; when a field repeats, the first line's
  // value is returned.
  const std::string prefix = std::string(name) + ": ";
  std::size_t at = 0;
  while (at < message.size()) {
    std::size_t end = message.find('\n', at);
    if (end == std::string_view::npos) end = message.size();
    std::string_view line = message.substr(at, end - at);
    if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
    at = end + 1;
  }
  return {};
}

}  // namespace

EventStream::EventStream(int port) {
  m_thread = std::thread([this, port] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(std::chrono::seconds(60));
    client.Get("/events", [this](const char* data, std::size_t size) {
      take(std::string_view(data, size));
      std::lock_guard lock(m_mutex);
      // Returning false aborts the GET, and the stop flag is read only here, after a chunk.
      return !m_stop;
    });
    std::lock_guard lock(m_mutex);
    // Also reached when the connection fails, so the constructor's wait ends without taking the
    // full 10 s.
    m_stop = true;
    m_changed.notify_all();
  });
  std::unique_lock lock(m_mutex);
  // A timeout here is not reported; subscribed() tells the caller whether the host confirmed.
  m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_subscribed || m_stop; });
}

EventStream::~EventStream() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_thread.join();  // the host's keep-alive wakes the listener within a second
}

void EventStream::take(std::string_view data) {
  std::lock_guard lock(m_mutex);
  m_buffer.append(data);
  std::size_t end;
  while ((end = m_buffer.find("\n\n")) != std::string::npos) {
    const std::string message = m_buffer.substr(0, end);
    // An unfinished message stays buffered until a later chunk brings its blank line.
    m_buffer.erase(0, end + 2);
    if (message.starts_with(": listening")) m_subscribed = true;
    // Comments, the listening notice and keep-alives alike, are never recorded as events.
    if (message.starts_with(":")) continue;
    auto payload = platform::parse_strict(field(message, "data"));
    // A payload that is not strict JSON becomes the string "unreadable payload", so the event
    // still counts by name.
    m_events.push_back({field(message, "event"), payload ? *payload : platform::Json("unreadable payload")});
  }
  m_changed.notify_all();
}

bool EventStream::subscribed() {
  std::lock_guard lock(m_mutex);
  return m_subscribed;
}

std::vector<StreamedEvent> EventStream::events() {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::vector<platform::Json> EventStream::payloads(std::string_view name) {
  std::vector<platform::Json> found;
  for (const auto& event : events()) {
    if (event.name == name) found.push_back(event.payload);
  }
  return found;
}

bool EventStream::wait_until(const std::function<bool(const std::vector<StreamedEvent>&)>& ready, int seconds) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return ready(m_events); });
}

bool EventStream::wait_for(std::string_view name, std::size_t count, int seconds) {
  return wait_until(
      [&](const std::vector<StreamedEvent>& events) {
        std::size_t seen = 0;
        for (const auto& event : events) seen += event.name == name;
        return seen >= count;
      },
      seconds);
}

}  // namespace test_host
