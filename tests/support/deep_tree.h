#pragma once

// Trees deeper than a thread's stack or the system's path limit, and a thread
// with a small stack to walk them on (macOS gives secondary threads 512 KiB).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace testkit {

/// The stack size of a secondary thread on macOS.
inline constexpr std::size_t macos_thread_stack = 512 * 1024;

/// Makes `depth` folders named `name`, each inside the one before, under `root`
/// (root/name/name/...), and an empty file named `file` in the deepest one when
/// `file` is not empty. Works from open folders, so the chain may reach past the
/// system's path limit. Fails the test when a step fails.
void make_deep_chain(const std::filesystem::path& root, std::string_view name, std::size_t depth,
                     std::string_view file = "");

/// Removes such a chain below `root` from the bottom up, with the files in its
/// folders, also where its paths are too long to be named whole.
void remove_deep_chain(const std::filesystem::path& root, std::string_view name);

/// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it.
void run_on_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace testkit
