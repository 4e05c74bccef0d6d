#include "shell/wx/main_queue.h"

#include <utility>

#include <wx/app.h>

namespace shell::wx {

bool MainQueue::push(std::function<void()> fn) {
  std::lock_guard lock(m_mutex);
  if (!m_open || wxTheApp == nullptr) return false;
  m_items.push_back(std::move(fn));
  if (!m_wake_posted) {
    m_wake_posted = true;
    // Posted under the lock so close() cannot slip between the check and the post.
    wxTheApp->CallAfter([self = shared_from_this()] { self->drain(); });
  }
  return true;
}

void MainQueue::drain() {
  {
    std::lock_guard lock(m_mutex);
    m_wake_posted = false;
  }
  // One item at a time, without the lock: an item may push more, or spin a nested
  // loop that drains too, and the order still holds.
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_mutex);
      if (m_items.empty()) return;
      fn = std::move(m_items.front());
      m_items.pop_front();
    }
    fn();
  }
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_open = false;
    dropped.swap(m_items);
  }
}

}  // namespace shell::wx
