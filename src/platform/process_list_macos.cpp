#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/process_list.h"
#include "platform/programs.h"

namespace platform {
namespace {

// `ps -axo args=` on a busy Mac: hundreds of processes with long command lines.
constexpr std::size_t list_max_bytes = 16 * 1024 * 1024;

}  // namespace

std::vector<std::string> process_list(ProcessField field) {
  Command ps(programs().ps.string(), {"-axo", field == ProcessField::comm ? "comm=" : "args="});
  ps.out = Output::pipe();
  auto run = run_capture(std::move(ps), list_max_bytes);
  std::vector<std::string> lines;
  if (!run) return lines;
  std::string_view rest = run->out;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    lines.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace platform
