/*
 * Applies the NUL-byte rule to path arguments: path_arg checks one text, while as_path and
 * as_path_list first decode JSON and then check each string.
 */
#include "core/path_arg.h"

#include <utility>

#include "platform/try.h"

namespace core {

std::expected<std::string, std::string> path_arg(std::string text) {
  if (text.find('\0') != std::string::npos) return std::unexpected(text + ": not a path this app opens");
  return text;
}

std::expected<std::string, std::string> as_path(const platform::Json& value) {
  Q2_TRY(auto text, platform::as_text(value));
  return path_arg(std::move(text));
}

std::expected<std::vector<std::string>, std::string> as_path_list(const platform::Json& value) {
  Q2_TRY(auto texts, platform::as_text_list(value));
  for (const std::string& text : texts) {
    // The first refused entry ends the read; its error is answered and the list is dropped.
    if (auto refused = path_arg(text); !refused) return std::unexpected(std::move(refused).error());
  }
  return texts;
}

}  // namespace core
