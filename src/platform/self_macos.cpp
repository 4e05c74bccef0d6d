/*
 * Asks the macOS runtime for this process's executable path and its arguments.
 */
#include <crt_externs.h>
#include <mach-o/dyld.h>

#include <cstdint>
#include <string>

#include "platform/self.h"

namespace platform {

std::optional<std::filesystem::path> executable_path() {
  std::uint32_t size = 0;
  // A call with no room only sets size to the length needed; the second call fills a buffer of
  // that size.
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  if (auto end = buffer.find('\0'); end != std::string::npos) buffer.resize(end);
  return std::filesystem::path(buffer);
}

std::vector<std::string> own_arguments() {
  const int argc = *_NSGetArgc();
  char** argv = *_NSGetArgv();
  std::vector<std::string> args;
  // Index 1 skips argv[0], the program path.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace platform
