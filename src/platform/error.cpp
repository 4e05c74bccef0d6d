/*
 * Builds Error values from errno codes and paths, turning codes into text through strerror_r with
 * a fallback for codes the library gives no text for.
 */
#include "platform/error.h"

#include <cstring>

#include <fmt/format.h>

#include "platform/utf8.h"

namespace platform {

namespace {

// strerror_r comes in two flavours; overloads pick whichever this C library has.
[[maybe_unused]] std::string pick_text(int result, const char* buffer) {
  // The XSI form returns 0 and fills the buffer; any other result gives empty text.
  return result == 0 ? std::string(buffer) : std::string();
}
[[maybe_unused]] std::string pick_text(const char* result, const char*) {
  // The GNU form returns a pointer to the text, which need not be the buffer.
  return result ? std::string(result) : std::string();
}

}  // namespace

std::string system_text(int err) {
  char buffer[256] = {};
  std::string text = pick_text(strerror_r(err, buffer, sizeof buffer), buffer);
  // Empty text from either form becomes e.g. "Unknown error 42" for err 42.
  if (text.empty()) text = fmt::format("Unknown error {}", err);
  return text;
}

Error Error::system(int err) { return Error{system_text(err), err}; }

Error Error::at(const std::filesystem::path& path, int err) {
  return Error{fmt::format("{}: {}", path_text(path), system_text(err)), err};
}

Error Error::at(const std::filesystem::path& path, const Error& cause) {
  return Error{fmt::format("{}: {}", path_text(path), cause.reason()), cause.sys};
}

Error Error::message(std::string text) { return Error{std::move(text), 0}; }

// Rebuilding from sys drops any path prefix, so nesting at() calls names only the outermost path.
std::string Error::reason() const { return sys != 0 ? system_text(sys) : text; }

}  // namespace platform
