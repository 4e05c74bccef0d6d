#include "core/shell.h"

#include <future>
#include <memory>
#include <thread>

namespace core {
namespace {

// Static initialisation runs on the process's first thread.
const std::thread::id first_thread = std::this_thread::get_id();

// Settles the waiter exactly once: true when the closure ran, false when the
// shell dropped it unrun (its loop ended with the closure still queued).
class Settle {
 public:
  ~Settle() {
    if (!m_settled) m_promise.set_value(false);
  }
  std::future<bool> future() { return m_promise.get_future(); }
  void ran() {
    m_settled = true;
    m_promise.set_value(true);
  }

 private:
  std::promise<bool> m_promise;
  bool m_settled = false;
};

}  // namespace

bool Shell::on_main_thread() const { return std::this_thread::get_id() == first_thread; }

std::expected<std::unique_ptr<UpdateService>, std::string> Shell::update_service(std::chrono::seconds) {
  return std::unexpected(std::string("the update service is not available in this build"));
}

bool run_on_main_and_wait(Shell& shell, const std::function<void()>& fn) {
  if (shell.on_main_thread()) {
    fn();
    return true;
  }
  auto settle = std::make_shared<Settle>();
  auto done = settle->future();
  bool queued = shell.post_to_main([settle, &fn] {
    fn();
    settle->ran();
  });
  settle.reset();
  if (!queued) return false;
  return done.get();
}

}  // namespace core
