#pragma once

#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace core {

/// The answer of a command whose work on the blocking pool ended by an unexpected internal error.
inline std::string blocking_failure(std::string_view what) {
  return fmt::format("the background work stopped unexpectedly: {}", what);
}

/// For the blocking work of a "task + pool" body, which the router runs on the
/// blocking pool: runs `work` (which answers a std::expected with a text error)
/// and answers what it throws with `blocking_failure`.
template <class Work>
auto answer_blocking_failure(Work&& work) -> std::invoke_result_t<Work&> {
  try {
    return work();
  } catch (const std::exception& e) {
    return std::unexpected(blocking_failure(e.what()));
  } catch (...) {
    return std::unexpected(blocking_failure("unknown error"));
  }
}

}  // namespace core
