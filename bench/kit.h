#pragma once

// What the benchmarks share: a scratch folder that is also HOME, trees of save
// data, and running a reference program the way a user would run it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

/// The scratch folder of this run (HOME points at its "home"); removed at exit.
const std::filesystem::path& scratch();

/// `count` bytes that compress about as well as game saves do: runs of
/// repeated bytes between pseudo-random ones, the same for the same seed.
std::string save_bytes(std::size_t count, std::uint32_t seed);

/// Writes a file, creating its folder.
void write_file(const std::filesystem::path& file, std::string_view bytes);

/// Removes a tree, ignoring errors.
void remove_tree(const std::filesystem::path& path);

/// A port save slot named "QZRV41729-SAVE<index>" in `savedata`: a text PARAM.SFO,
/// an ICON0.PNG and `files` - 2 files of `file_bytes` each.
std::filesystem::path make_slot(const std::filesystem::path& savedata, int index, int files, std::size_t file_bytes);

/// A 320 x 176 icon like a slot's ICON0.PNG, as PNG bytes.
const std::string& icon_png();

/// Runs a program with its arguments, output discarded; aborts the benchmark
/// run when it does not exit with 0.
void run_program(benchmark::State& state, const std::vector<std::string>& command,
                 const std::filesystem::path& cwd = {});

/// Bytes a second and items a second of one benchmark.
void count_bytes(benchmark::State& state, std::uint64_t bytes_each);

}  // namespace bench
