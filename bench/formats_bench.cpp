// File formats: Steam's binary KeyValues (10,000 shortcuts), PARAM.SFO, the
// icon composition and a captured frame turned into PNG.

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "graphics/compose.h"
#include "graphics/png.h"
#include "kit.h"
#include "report/ppm.h"
#include "saves/exchange.h"
#include "sfo/sfo.h"
#include "vdf/vdf.h"

namespace fs = std::filesystem;

namespace {

// The shortcuts file scripts/bench.sh wrote with python3-vdf
// (Q2_BENCH_SHORTCUTS), else one of our own making.
const std::string& shortcuts_bytes() {
  // Computed once: when Q2_BENCH_SHORTCUTS is set, the whole file it names, read in binary mode;
  // otherwise 10,000 generated entries.
  static const std::string bytes = [] {
    if (const char* path = std::getenv("Q2_BENCH_SHORTCUTS")) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
    vdf::List shortcuts;
    // Entry i is keyed by its decimal index and gets appid -1000 - i, so entry 42 has appid -1042
    // and LastPlayTime 1,700,000,042; each entry carries a one-element tags list.
    for (int i = 0; i < 10'000; ++i) {
      vdf::List entry;
      const std::string n = std::to_string(i);
      entry.set("appid", vdf::Int32{-1000 - i});
      entry.set("AppName", vdf::Text{"Game " + n});
      entry.set("Exe", vdf::Text{"\"/Applications/Game " + n + ".app/Contents/MacOS/game\""});
      entry.set("StartDir", vdf::Text{"\"/Applications/Game " + n + ".app/Contents/MacOS/\""});
      entry.set("icon", vdf::Text{"/Users/player/icons/" + n + ".png"});
      entry.set("ShortcutPath", vdf::Text{""});
      entry.set("LaunchOptions", vdf::Text{"--play"});
      entry.set("IsHidden", vdf::Int32{0});
      entry.set("AllowDesktopConfig", vdf::Int32{1});
      entry.set("AllowOverlay", vdf::Int32{1});
      entry.set("OpenVR", vdf::Int32{0});
      entry.set("LastPlayTime", vdf::Int32{1'700'000'000 + i});
      vdf::List tags;
      tags.set("0", vdf::Text{"favorite"});
      entry.set("tags", tags);
      shortcuts.set(n, entry);
    }
    vdf::List top;
    top.set("shortcuts", shortcuts);
    std::string out;
    vdf::write_list(out, top);
    return out;
  }();
  return bytes;
}

void BM_vdf_read(benchmark::State& state) {
  const std::string& bytes = shortcuts_bytes();
  for (auto _ : state) {
    // The whole input is parsed in each iteration; a failed parse marks the benchmark with the
    // parser's message.
    auto list = vdf::parse(bytes);
    if (!list) state.SkipWithError(list.error().c_str());
    benchmark::DoNotOptimize(list);
  }
  // Throughput is the iteration count times the input size.
  bench::count_bytes(state, bytes.size());
}
BENCHMARK(BM_vdf_read)->Name("vdf/read_10000")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_vdf_write(benchmark::State& state) {
  // Parsed once, outside the loop, so only serialisation is timed; the bytes counted are the
  // input's size, not the size of the written output.
  const auto list = vdf::parse(shortcuts_bytes()).value();
  for (auto _ : state) {
    std::string out;
    vdf::write_list(out, list);
    benchmark::DoNotOptimize(out);
  }
  bench::count_bytes(state, shortcuts_bytes().size());
}
BENCHMARK(BM_vdf_write)->Name("vdf/write_10000")->Unit(benchmark::kMillisecond)->UseRealTime();

// An emulator PARAM.SFO as the export to the emulator writes it.
const std::string& emulator_sfo() {
  static const std::string bytes = [] {
    std::vector<std::pair<std::string, bool>> files;
    // DATA0.BIN to DATA19.BIN, with the flag set on every third index (0, 3, ..., 18), so seven
    // files in all.
    for (int i = 0; i < 20; ++i) files.emplace_back("DATA" + std::to_string(i) + ".BIN", i % 3 == 0);
    return sfo::psf_write(saves::rpcs3_sfo_new(
        {{"TITLE", "quORVANE 2"}, {"SUB_TITLE", "Chapter 3"}, {"DETAIL", "Station 7"}, {"ATTRIBUTE", "0"}},
        "QZRV41729-SAVE0", files));
  }();
  return bytes;
}

void BM_sfo_read(benchmark::State& state) {
  for (auto _ : state) {
    auto entries = sfo::psf_parse(emulator_sfo());
    if (!entries) state.SkipWithError("not read");
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_sfo_read)->Name("sfo/read")->Unit(benchmark::kMicrosecond);

void BM_sfo_write(benchmark::State& state) {
  // Parsed once, so only psf_write is timed.
  const auto entries = sfo::psf_parse(emulator_sfo()).value();
  for (auto _ : state) benchmark::DoNotOptimize(sfo::psf_write(entries));
}
BENCHMARK(BM_sfo_write)->Name("sfo/write")->Unit(benchmark::kMicrosecond);

void BM_icon_compose(benchmark::State& state) {
  // The 320 x 176 icon is decoded once; each iteration composes it at 1024.
  const auto picture = graphics::decode_png(bench::icon_png()).value();
  for (auto _ : state) benchmark::DoNotOptimize(graphics::compose(picture, 1024));
}
BENCHMARK(BM_icon_compose)->Name("icon/compose_1024")->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1280 x 720 frame as the game captures it: a gradient, so it compresses as a
// rendered picture would rather than as flat colour.
std::string frame_ppm() {
  constexpr int width = 1280;
  constexpr int height = 720;
  // The header's size must match width and height. Each pixel takes three bytes, so the reserve is
  // 2,764,800 bytes past the header and the loop never reallocates.
  std::string ppm = "P6\n1280 720\n255\n";
  ppm.reserve(ppm.size() + width * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red rises with x and green with y: at x = 640, red is 640 * 255 / 1280 = 127.
      ppm += static_cast<char>(x * 255 / width);
      ppm += static_cast<char>(y * 255 / height);
      ppm += static_cast<char>((x ^ y) & 0xff);
    }
  }
  return ppm;
}

void BM_ppm_to_png(benchmark::State& state) {
  // Built once per call of this function, outside the timed loop.
  const std::string ppm = frame_ppm();
  for (auto _ : state) {
    auto png = report::ppm_to_png(ppm);
    if (!png) state.SkipWithError("not converted");
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_ppm_to_png)->Name("report/ppm_to_png_1280x720")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
