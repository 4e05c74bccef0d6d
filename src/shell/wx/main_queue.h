#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace shell::wx {

/// The one ordered queue to the main thread: replies, events and closures from
/// any thread run there in the order they were pushed. One wake-up is posted to
/// the wx loop while the queue is non-empty. Shared by owners that may outlive
/// the loop (reply channels held by tasks): once closed, pushes are refused.
class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  /// Any thread. Queues `fn`; false once the queue is closed (fn is dropped unrun).
  bool push(std::function<void()> fn);

  /// Main thread only. Runs everything queued so far, in order.
  void drain();

  /// Main thread only, as the loop ends: refuses further pushes and drops what is queued unrun.
  void close();

 private:
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_items;
  bool m_open = true;
  bool m_wake_posted = false;
};

}  // namespace shell::wx
