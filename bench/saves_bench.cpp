// Saves: the backup before play against `cp -a` of the same tree, the
// decision that nothing changed, the slot scan, and the ZIP export and import
// against Info-ZIP.

#include <filesystem>

#include "kit.h"
#include "platform/json.h"
#include "saves/archive.h"
#include "saves/backup.h"
#include "saves/slots.h"
#include "zipfile/zipfile.h"

namespace fs = std::filesystem;

namespace {

// make_slot writes files_per_slot - 2 files of file_bytes besides PARAM.SFO and ICON0.PNG, so the
// ten slots hold 10 x 18 x 104,858 = 18,874,440 bytes in those files.
constexpr int backup_slots = 10;
constexpr int files_per_slot = 20;
constexpr std::size_t file_bytes = 104'858;  // 200 files, 20 MB in all
// A fixed time is passed to the saves functions, so their results do not depend on the clock.
constexpr std::uint64_t now = 1'760'000'000;

// The port's saves of 20 MB in 200 files; built once.
const saves::Locations& big_saves() {
  // Built on first use under the scratch folder and reused by every benchmark in this file.
  static const saves::Locations locations = [] {
    const fs::path root = bench::scratch() / "big";
    saves::Locations l{root / "gamedata", root / "rpcs3", root / "backups"};
    for (int i = 0; i < backup_slots; ++i) bench::make_slot(l.port_savedata(), i, files_per_slot, file_bytes);
    return l;
  }();
  return locations;
}

std::uint64_t tree_bytes(const fs::path& folder) {
  saves::walk::Files files;
  // Walks the whole folder and sums the file sizes for the throughput counters.
  saves::walk::go(folder, "", files);
  return saves::walk::size(files);
}

void BM_backup_before_play(benchmark::State& state) {
  const auto& locations = big_saves();
  for (auto _ : state) {
    state.PauseTiming();
    // The backups are removed with the timer paused, so each timed call must make a full backup;
    // no backup, or an error, fails the benchmark.
    bench::remove_tree(locations.backups);
    state.ResumeTiming();
    auto made = saves::backup_before_play(locations, 10, now);
    if (!made || !*made) state.SkipWithError("no backup was made");
  }
  bench::count_bytes(state, tree_bytes(locations.port_savedata()));
}
BENCHMARK(BM_backup_before_play)->Name("saves/backup_before_play")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_cp_a(benchmark::State& state) {
  const auto& locations = big_saves();
  const fs::path target = bench::scratch() / "cp-target";
  for (auto _ : state) {
    state.PauseTiming();
    // Because target is removed first, cp -a creates it as a copy of the folder instead of nesting
    // the folder inside it; target is removed once more at the end.
    bench::remove_tree(target);
    state.ResumeTiming();
    bench::run_program(state, {"cp", "-a", locations.port_savedata().string(), target.string()});
  }
  bench::remove_tree(target);
  bench::count_bytes(state, tree_bytes(locations.port_savedata()));
}
BENCHMARK(BM_cp_a)->Name("ref/cp_a")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_unchanged_decided(benchmark::State& state) {
  const auto& locations = big_saves();
  // One backup is made untimed; each timed call a minute later must then decide that nothing
  // changed and make no backup.
  bench::remove_tree(locations.backups);
  if (!saves::backup_before_play(locations, 10, now)) state.SkipWithError("first backup failed");
  for (auto _ : state) {
    auto made = saves::backup_before_play(locations, 10, now + 60);
    if (!made || *made) state.SkipWithError("an unchanged tree was backed up");
  }
  // Leaves no backups behind for the benchmarks that follow.
  bench::remove_tree(locations.backups);
}
BENCHMARK(BM_unchanged_decided)->Name("saves/unchanged_decided")->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 slots as the saves screen lists them (with their icons).
void BM_slot_scan(benchmark::State& state) {
  const fs::path root = bench::scratch() / "scan";
  const saves::Locations locations{root / "gamedata", root / "rpcs3", root / "backups"};
  // This setup runs each time the function is entered, but write_file truncates, so it rewrites
  // the same 100 slots of six files.
  for (int i = 0; i < 100; ++i) bench::make_slot(locations.port_savedata(), i, 6, 4096);
  for (auto _ : state) {
    auto slots = saves::list_slots(locations, saves::Side::port, true);
    if (slots.size() != 100) state.SkipWithError("wrong slot count");
    benchmark::DoNotOptimize(slots);
  }
}
BENCHMARK(BM_slot_scan)->Name("saves/slot_scan_100")->Unit(benchmark::kMillisecond)->UseRealTime();

// The saves screen's slots when a thousand carry 85 KiB in each of TITLE,
// SUB_TITLE and DETAIL (what a small archive can bring in): scanned with their
// icons and written as the reply's JSON.
void BM_large_texts(benchmark::State& state) {
  constexpr int slots = 1000;
  const fs::path root = bench::scratch() / "large-texts";
  const fs::path savedata = root / "savedata";
  const std::string big(85 * 1024, 'x');
  // One PARAM.SFO holds all three 85 KiB texts, and each slot gets a hard link to it; separate
  // copies would take about 261 MB over 1,000 slots.
  bench::write_file(root / "PARAM.SFO", "TITLE=" + big + "\nSUB_TITLE=" + big + "\nDETAIL=" + big + "\n");
  for (int i = 0; i < slots; ++i) {
    // With two files and zero bytes, make_slot writes only PARAM.SFO and ICON0.PNG; its PARAM.SFO
    // is removed because create_hard_link fails when the link name already exists.
    const fs::path slot = bench::make_slot(savedata, i, 2, 0);
    fs::remove(slot / "PARAM.SFO");
    fs::create_hard_link(root / "PARAM.SFO", slot / "PARAM.SFO");
  }
  for (auto _ : state) {
    saves::IconBudget icons;
    platform::Json list = platform::Json::array();
    for (const saves::Slot& slot : saves::slots_in(savedata, saves::Side::port, "00000001", icons)) {
      list.push_back(saves::to_json(slot));
    }
    const std::string reply = list.dump();
    if (list.size() != slots) state.SkipWithError("wrong slot count");
    // 16 << 20 is 16,777,216 bytes.
    if (reply.size() > std::size_t(16) << 20) state.SkipWithError("the reply passes 16 MiB");
  }
}
BENCHMARK(BM_large_texts)->Name("saves/large_texts_1000")->Unit(benchmark::kMillisecond)->UseRealTime();

fs::path exported_zip() {
  // Makes the export folder on each call and returns the same path, so every export and import
  // here uses one saves.zip.
  fs::create_directories(bench::scratch() / "export");
  return bench::scratch() / "export" / "saves.zip";
}

void BM_export_zip(benchmark::State& state) {
  const auto& locations = big_saves();
  for (auto _ : state) {
    auto count = saves::export_zip(locations, std::nullopt, exported_zip(), now);
    if (!count) state.SkipWithError(count.error().c_str());
  }
  bench::count_bytes(state, tree_bytes(locations.port_savedata()));
}
BENCHMARK(BM_export_zip)->Name("zip/export")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_zip_6(benchmark::State& state) {
  const auto& locations = big_saves();
  const fs::path target = bench::scratch() / "export" / "info-zip.zip";
  for (auto _ : state) {
    state.PauseTiming();
    bench::remove_tree(target);
    state.ResumeTiming();
    // Runs from inside the port save folder with ".", so the archive paths are relative to it; the
    // archive is removed untimed first, because zip would otherwise update the existing one.
    bench::run_program(state, {"zip", "-6", "-r", "-q", "-X", target.string(), "."}, locations.port_savedata());
  }
  bench::count_bytes(state, tree_bytes(locations.port_savedata()));
}
BENCHMARK(BM_zip_6)->Name("ref/zip_6")->Unit(benchmark::kMillisecond)->UseRealTime();

// The import into an empty save folder (nothing to back up first).
void BM_import_zip(benchmark::State& state) {
  const auto& source = big_saves();
  // The export is made only when no earlier benchmark left saves.zip behind; its result is not
  // checked here.
  if (!fs::exists(exported_zip())) (void)saves::export_zip(source, std::nullopt, exported_zip(), now);
  const fs::path root = bench::scratch() / "import";
  const saves::Locations locations{root / "gamedata", root / "rpcs3", root / "backups"};
  for (auto _ : state) {
    state.PauseTiming();
    // The whole import root is removed and its save folder remade with the timer paused, so each
    // import lands in an empty folder.
    bench::remove_tree(root);
    fs::create_directories(locations.port_savedata());
    state.ResumeTiming();
    auto report = saves::import_zip(locations, exported_zip(), now);
    if (!report) state.SkipWithError(report.error().c_str());
  }
  bench::remove_tree(root);
  bench::count_bytes(state, tree_bytes(source.port_savedata()));
}
BENCHMARK(BM_import_zip)->Name("zip/import")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_unzip(benchmark::State& state) {
  const auto& source = big_saves();
  if (!fs::exists(exported_zip())) (void)saves::export_zip(source, std::nullopt, exported_zip(), now);
  const fs::path target = bench::scratch() / "unzip";
  for (auto _ : state) {
    state.PauseTiming();
    bench::remove_tree(target);
    state.ResumeTiming();
    // -o overwrites without asking; target is removed untimed first, so each run extracts every
    // file.
    bench::run_program(state, {"unzip", "-q", "-o", exported_zip().string(), "-d", target.string()});
  }
  bench::remove_tree(target);
  bench::count_bytes(state, tree_bytes(source.port_savedata()));
}
BENCHMARK(BM_unzip)->Name("ref/unzip")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
