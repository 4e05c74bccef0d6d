#include <mach-o/dyld.h>

#include <cstdint>
#include <string>

#include "platform/self.h"

namespace platform {

std::optional<std::filesystem::path> executable_path() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  if (auto end = buffer.find('\0'); end != std::string::npos) buffer.resize(end);
  return std::filesystem::path(buffer);
}

}  // namespace platform
