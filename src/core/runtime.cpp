#include "core/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <fmt/format.h>

namespace core {
namespace {

// Counts queued and running jobs so `join` can wait without stopping the pools.
class Pending {
 public:
  void add() {
    std::lock_guard lock(m_mutex);
    ++m_count;
  }
  void done() {
    std::lock_guard lock(m_mutex);
    if (--m_count == 0) m_idle.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_count == 0; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_idle;
  unsigned m_count = 0;
};

void log_escaped(const char* what) { std::fprintf(stderr, "[launcher] a task failed unexpectedly: %s\n", what); }

}  // namespace

struct Runtime::Pools {
  Pools(unsigned task_threads, unsigned blocking_threads) : tasks(task_threads), blocking(blocking_threads) {}
  asio::thread_pool tasks;
  asio::thread_pool blocking;
  Pending pending;
  std::stop_source ending;
  // Shared with the threads: the last of them may still be leaving it when the run time ends.
  std::shared_ptr<Pending> threads = std::make_shared<Pending>();
};

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : m_pools(std::make_unique<Pools>(std::max(task_threads, 4u), std::max(blocking_threads, 1u))) {}

Runtime::~Runtime() {
  m_pools->ending.request_stop();
  // The threads' callbacks may hand work to the pools, and tasks may start threads.
  m_pools->threads->wait_idle();
  m_pools->tasks.join();
  m_pools->blocking.join();
  m_pools->threads->wait_idle();
}

void Runtime::spawn(std::function<void()> fn) {
  m_pools->pending.add();
  asio::post(m_pools->tasks, [this, fn = std::move(fn)] {
    // An exception must not reach the pool's thread, which would end the process.
    try {
      fn();
    } catch (const std::exception& e) {
      log_escaped(e.what());
    } catch (...) {
      log_escaped("unknown exception");
    }
    m_pools->pending.done();
  });
}

void Runtime::run_blocking(const std::function<void()>& fn) {
  // Queued behind itself, the job would wait for a thread that waits for it.
  if (on_blocking_pool()) {
    fn();
    return;
  }
  // Shared with the job, which may still be finishing when the task goes on.
  // The task takes the failure out before it rethrows: once the job has
  // signalled, only the task's thread holds the exception.
  struct Job {
    std::promise<void> finished;
    std::exception_ptr failure;
  };
  auto job = std::make_shared<Job>();
  auto finished = job->finished.get_future();
  m_pools->pending.add();
  asio::post(m_pools->blocking, [this, &fn, job] {
    try {
      fn();
    } catch (...) {
      job->failure = std::current_exception();
    }
    job->finished.set_value();
    m_pools->pending.done();
  });
  finished.get();
  // Rethrown in the task, where the router catches it.
  if (auto failure = std::exchange(job->failure, nullptr)) std::rethrow_exception(failure);
}

bool Runtime::on_blocking_pool() const { return m_pools->blocking.get_executor().running_in_this_thread(); }

void Runtime::join() { m_pools->pending.wait_idle(); }

std::expected<void, std::string> Runtime::start_thread(std::function<void()> fn) {
  auto threads = m_pools->threads;
  threads->add();
  try {
    std::thread([threads, fn = std::move(fn)]() mutable {
      fn();
      // What `fn` holds goes before the run time may end.
      fn = nullptr;
      threads->done();
    }).detach();
    return {};
  } catch (const std::system_error& error) {
    threads->done();
    return std::unexpected(std::string(error.what()));
  }
}

void Runtime::wait_for_threads() { m_pools->threads->wait_idle(); }

std::stop_token Runtime::ending() const { return m_pools->ending.get_token(); }

void start_thread_or_abort(Runtime& runtime, std::function<void()> fn) {
  if (auto started = runtime.start_thread(std::move(fn)); !started) {
    std::fputs(fmt::format("[launcher] failed to spawn thread: {}\n", started.error()).c_str(), stderr);
    std::abort();
  }
}

}  // namespace core
