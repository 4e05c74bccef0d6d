#pragma once

#include <functional>
#include <memory>

namespace core {

/// The async run time: worker threads for task commands and a second pool for
/// blocking work (outside programs, file walks, network).
class Runtime {
 public:
  /// Starts the pools: at least four task threads and one blocking thread, whatever is asked.
  explicit Runtime(unsigned task_threads = 4, unsigned blocking_threads = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// Any thread. Runs `fn` as a task on a worker; returns at once.
  void spawn(std::function<void()> fn);

  /// Called from a task: runs `fn` on the blocking pool and waits for it.
  void run_blocking(const std::function<void()>& fn);

  /// Waits for every queued task and blocking job to finish (for tests and shut-down).
  void join();

  /// Any thread. Runs `fn` on a thread of its own, for work that lasts as long
  /// as an outside program (a watched child's readers and waiter). The run time
  /// waits for these threads when it ends. False when no thread could be made.
  bool start_thread(std::function<void()> fn);

 private:
  struct Pools;
  std::unique_ptr<Pools> m_pools;
};

}  // namespace core
