/*
 * Helpers the benchmarks share: a scratch folder made once that also becomes HOME, deterministic
 * save-like bytes, file and tree helpers, port save slots, a generated icon PNG, running reference
 * programs and counting throughput. main calls scratch() first, before anything reads HOME.
 */
#include "kit.h"

#include <cstdlib>
#include <fstream>

#include "graphics/png.h"
#include "platform/process.h"
#include "sfo/sfo.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

struct Scratch {
  fs::path path;
  Scratch() {
    std::string name = (fs::temp_directory_path() / "q2-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in name's own buffer, so afterwards name holds the folder it
    // made; a failure aborts.
    if (mkdtemp(name.data()) == nullptr) std::abort();
    path = name;
    fs::create_directories(path / "home");
    // Overwrites any existing HOME, so every later path derived from HOME falls inside the scratch
    // folder.
    setenv("HOME", (path / "home").c_str(), 1);
  }
  // Runs at static destruction, when the program exits normally.
  ~Scratch() { remove_tree(path); }
};

}  // namespace

const fs::path& scratch() {
  static Scratch folder;
  return folder.path;
}

std::string save_bytes(std::size_t count, std::uint32_t seed) {
  std::string bytes(count, '\0');
  // Scrambles the seed so that nearby seeds start far apart; seed 0 starts at x = 1.
  std::uint32_t x = seed * 2654435761u + 1;
  std::size_t i = 0;
  while (i < count) {
    // One 32-bit xorshift step per run decides the run's length and kind.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Runs are 16 to 79 bytes long and are cut short at the end of the buffer: x & 63 = 10 gives a
    // run of 26.
    const std::size_t run = std::min<std::size_t>(count - i, 16 + (x & 63));
    // Bit 8 chooses between a run of one repeated byte (x's top byte) and a run of fresh
    // pseudo-random bytes, with one step per byte.
    if (x & 0x100) {
      for (std::size_t k = 0; k < run; ++k) bytes[i + k] = static_cast<char>(x >> 24);
    } else {
      for (std::size_t k = 0; k < run; ++k) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i + k] = static_cast<char>(x);
      }
    }
    i += run;
  }
  return bytes;
}

void write_file(const fs::path& file, std::string_view bytes) {
  // Parent folders are made first; an existing file is truncated.
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void remove_tree(const fs::path& path) {
  std::error_code ignored;
  // Errors go into ignored, so a missing path or a failed removal never throws.
  fs::remove_all(path, ignored);
}

fs::path make_slot(const fs::path& savedata, int index, int files, std::size_t file_bytes) {
  const fs::path slot = savedata / ("QZRV41729-SAVE" + std::to_string(index));
  write_file(slot / "PARAM.SFO", sfo::port_sfo_text({"quORVANE 2", "Chapter " + std::to_string(index % 12 + 1),
                                                     "Station " + std::to_string(index), 0, ""}));
  write_file(slot / "ICON0.PNG", icon_png());
  // Writes files - 2 data files, the first named STATE and the rest DATA<f>.BIN, and none when
  // files is 2 or less; each seed differs by slot and file, so slot 3's DATA1.BIN gets seed 3001.
  for (int f = 0; f < files - 2; ++f) {
    write_file(slot / (f == 0 ? std::string("STATE") : "DATA" + std::to_string(f) + ".BIN"),
               save_bytes(file_bytes, static_cast<std::uint32_t>(index * 1000 + f)));
  }
  return slot;
}

const std::string& icon_png() {
  static const std::string bytes = [] {
    graphics::RgbaImage image;
    image.width = 320;
    image.height = 176;
    image.data.resize(std::size_t{320} * 176 * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        auto* p = &image.data[(std::size_t{y} * image.width + x) * 4];
        p[0] = static_cast<std::uint8_t>(x * 255 / 320);
        p[1] = static_cast<std::uint8_t>(y * 255 / 176);
        p[2] = static_cast<std::uint8_t>((x ^ y) & 0xff);
        p[3] = 255;
      }
    }
    return graphics::encode_png(image).value();
  }();
  return bytes;
}

void run_program(benchmark::State& state, const std::vector<std::string>& command, const fs::path& cwd) {
  // command must not be empty: its first element is the program and the rest are its arguments; an
  // empty cwd leaves the working folder as it is.
  platform::Command run(command.front(), {command.begin() + 1, command.end()});
  if (!cwd.empty()) run.cwd = cwd;
  auto code = platform::run_wait(run);
  // A failure to start, or any exit code other than 0, marks the benchmark with an error.
  if (!code || *code != 0) state.SkipWithError((command.front() + " failed").c_str());
}

void count_bytes(benchmark::State& state, std::uint64_t bytes_each) {
  // Iterations times bytes_each: 50 iterations over 20 MB count 1 GB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_each));
}

}  // namespace bench
