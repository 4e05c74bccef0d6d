#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_host {

/// A started host program: its process id (-1 when it could not start) and the
/// port it serves on (0 when it did not say).
struct Started {
  pid_t pid = -1;
  int port = 0;
};

/// Starts a host program with these arguments (standard error inherited) and
/// reads its first line, "listening on http://127.0.0.1:PORT"; anything else
/// fails the running test.
Started start_host(const std::string& program, std::vector<std::string> args);

}  // namespace test_host
