#pragma once

// The system's process list as `/bin/ps -axo FIELD=` prints it on macOS: one
// process a line. On Linux it is read from /proc, since ps there prints short
// names for "comm".

#include <string>
#include <vector>

namespace platform {

enum class ProcessField {
  comm,  // the executable's path
  args,  // the whole command line, arguments joined by blanks
};

/// One line per process, untrimmed. Empty when the list cannot be had.
std::vector<std::string> process_list(ProcessField field);

}  // namespace platform
