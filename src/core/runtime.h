#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace core {

/// The async run time: worker threads for task commands, a second pool for
/// blocking work (outside programs, file walks, network), and every thread the
/// launcher starts besides. When it ends it waits for all of them.
class Runtime {
 public:
  /// Starts the pools: at least four task threads and one blocking thread, whatever is asked.
  explicit Runtime(unsigned task_threads = 4, unsigned blocking_threads = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// Any thread. Runs `fn` as a task on a worker; returns at once.
  void spawn(std::function<void()> fn);

  /// Called from a task: runs `fn` on the blocking pool and waits for it. On a
  /// thread of the blocking pool it runs `fn` there, so it never waits for itself.
  void run_blocking(const std::function<void()>& fn);

  /// Any thread. Whether the caller is one of the blocking pool's threads.
  bool on_blocking_pool() const;

  /// Waits for every queued task and blocking job to finish (for tests and shut-down).
  void join();

  /// Any thread. Runs `fn` on a thread of its own, for work that lasts as long
  /// as an outside program or a session (a watched child's readers and waiter,
  /// a debug session's ticker, a Dock-icon sync). The run time waits for these
  /// threads when it ends. The system's reason when no thread could be made.
  std::expected<void, std::string> start_thread(std::function<void()> fn);

  /// Waits until every thread of `start_thread` has ended, so a test can let go
  /// of what they use.
  void wait_for_threads();

  /// Any thread. Stopped once the run time begins to end, for threads of
  /// `start_thread` that must not hold up its end (a reaper of a child that
  /// may outlive the launcher).
  std::stop_token ending() const;

 private:
  struct Pools;
  std::unique_ptr<Pools> m_pools;
};

/// Any thread. `runtime.start_thread`, for threads without which the launcher
/// must not go on: one that cannot be made ends the process, after the line
/// "[launcher] failed to spawn thread: " and the system's reason on standard error.
void start_thread_or_abort(Runtime& runtime, std::function<void()> fn);

}  // namespace core
