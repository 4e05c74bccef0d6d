#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/json.h"

namespace test_host {

/// One event as GET /events delivered it.
struct StreamedEvent {
  std::string name;
  platform::Json payload;
};

/// A listener on a loopback host's GET /events, on a thread of its own.
class EventStream {
 public:
  /// Subscribes and returns once the host has confirmed it (or 10 s passed).
  explicit EventStream(int port);
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  bool subscribed();
  /// The events so far, in the order delivered.
  std::vector<StreamedEvent> events();
  /// The payloads of the events so far with this name.
  std::vector<platform::Json> payloads(std::string_view name);
  /// Waits until `ready` holds for the events so far, at most `seconds`.
  bool wait_until(const std::function<bool(const std::vector<StreamedEvent>&)>& ready, int seconds = 30);
  /// Waits until `count` events with this name have come.
  bool wait_for(std::string_view name, std::size_t count = 1, int seconds = 30);

 private:
  void take(std::string_view data);

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_buffer;
  bool m_subscribed = false;
  bool m_stop = false;
  std::vector<StreamedEvent> m_events;
  std::thread m_thread;
};

}  // namespace test_host
