#pragma once

#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "core/runtime.h"

namespace core {

/// The answer of a command whose work on the blocking pool ended by an unexpected internal error.
inline std::string blocking_failure(std::string_view what) {
  return fmt::format("the background work stopped unexpectedly: {}", what);
}

/// Called from a task: runs `work` (which answers a std::expected with a text
/// error) on the run time's blocking pool and waits for it. Work that throws is
/// answered with `blocking_failure`.
template <class Work>
auto on_blocking_pool(Runtime& runtime, Work&& work) -> std::invoke_result_t<Work&> {
  std::optional<std::invoke_result_t<Work&>> result;
  try {
    runtime.run_blocking([&] { result.emplace(work()); });
  } catch (const std::exception& e) {
    return std::unexpected(blocking_failure(e.what()));
  } catch (...) {
    return std::unexpected(blocking_failure("unknown error"));
  }
  return std::move(*result);
}

}  // namespace core
