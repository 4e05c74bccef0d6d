#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace probe {

/// Never hangs a test run: after `limit` the program reports a time-out as its
/// findings and ends with status 3, whatever its window is doing.
inline void give_up_after(std::chrono::seconds limit) {
  std::thread([limit] {
    std::this_thread::sleep_for(limit);
    std::printf("FINDINGS {\"timeout\":true}\n");
    std::fflush(stdout);
    std::_Exit(3);
  }).detach();
}

}  // namespace probe
