#include <dirent.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/process_list.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool all_digits(const char* name) {
  if (*name == '\0') return false;
  for (; *name; ++name) {
    if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
  }
  return true;
}

/// The command line with its NUL separators turned into blanks, as ps shows it.
std::string command_line(const fs::path& proc) {
  auto raw = read_file(proc / "cmdline");
  if (!raw) return {};
  std::string line = std::move(*raw);
  while (!line.empty() && line.back() == '\0') line.pop_back();
  for (char& c : line) {
    if (c == '\0') c = ' ';
  }
  return line;
}

/// The executable's path; for a process whose link cannot be read (another
/// user's), the first word of its command line, as ps falls back to argv[0].
std::string executable(const fs::path& proc) {
  std::error_code ec;
  auto exe = fs::read_symlink(proc / "exe", ec);
  if (!ec) return exe.string();
  auto raw = read_file(proc / "cmdline");
  if (!raw) return {};
  return raw->substr(0, raw->find('\0'));
}

}  // namespace

std::vector<std::string> process_list(ProcessField field) {
  std::vector<std::string> lines;
  DIR* dir = ::opendir("/proc");
  if (!dir) return lines;
  while (const dirent* entry = ::readdir(dir)) {
    if (!all_digits(entry->d_name)) continue;
    const fs::path proc = fs::path("/proc") / entry->d_name;
    lines.push_back(field == ProcessField::comm ? executable(proc) : command_line(proc));
  }
  ::closedir(dir);
  return lines;
}

}  // namespace platform
