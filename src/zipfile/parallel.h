#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace zipfile {

/// Runs job(state, 0) .. job(state, count - 1), spread over up to one thread
/// per core (at most 8); each thread makes one `State` and hands it to each of
/// its jobs. The calling thread takes part, so a machine that starts no thread
/// still runs every job. Jobs must be independent of each other.
template <class State, class Job>
void run_jobs_with(std::size_t count, const Job& job) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    std::size_t i = next++;
    if (i >= count) return;
    State state;
    for (; i < count; i = next++) job(state, i);
  };
  const std::size_t helpers = std::min<std::size_t>({std::max(1U, std::thread::hardware_concurrency()), 8, count}) - 1;
  std::vector<std::jthread> threads;
  for (std::size_t t = 0; t < helpers && count > 1; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
}

/// Runs job(0) .. job(count - 1) as `run_jobs_with` does.
template <class Job>
void run_jobs(std::size_t count, const Job& job) {
  struct None {};
  run_jobs_with<None>(count, [&](None&, std::size_t i) { job(i); });
}

}  // namespace zipfile
