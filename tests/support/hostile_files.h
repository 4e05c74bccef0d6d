#pragma once

// What a hostile user's folder may hold: trees deeper than a thread's stack or
// the system's path limit, and FIFOs where files should be; a thread with a
// small stack to walk such trees on (macOS gives secondary threads 512 KiB),
// and a bound on work that might wait on a FIFO.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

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

/// Makes a FIFO at `path` (its folder must exist); fails the test when it cannot.
void make_fifo(const std::filesystem::path& path);

/// Runs `work` on a thread of its own. When it has not ended after a minute the
/// test fails, and the FIFOs are opened for writing until it ends: a reader
/// waiting on one then reads its end and goes on. Work still running a minute
/// later aborts the test program.
void within_a_minute(const std::function<void()>& work, const std::vector<std::filesystem::path>& fifos);

}  // namespace testkit
