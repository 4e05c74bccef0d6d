#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace platform {

/// A many-producer queue whose receiver can wait with a time-out.
template <class T>
class Channel {
 public:
  void send(T value) {
    {
      std::lock_guard lock(m_mutex);
      m_items.push_back(std::move(value));
    }
    m_ready.notify_one();
  }

  /// Waits for the next item, at most `timeout`; nullopt when none came.
  template <class Rep, class Period>
  std::optional<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_ready.wait_for(lock, timeout, [&] { return !m_items.empty(); })) return std::nullopt;
    return pop(lock);
  }

  /// Waits for the next item without a limit.
  T receive() {
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [&] { return !m_items.empty(); });
    return pop(lock);
  }

 private:
  // Takes the lock only as proof that it is held.
  T pop(std::unique_lock<std::mutex>&) {
    T value = std::move(m_items.front());
    m_items.pop_front();
    return value;
  }

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<T> m_items;
};

}  // namespace platform
