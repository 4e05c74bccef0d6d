// Each command that runs on the main thread, with typical data, called as the
// router calls it. Left out: the ones that start or stop a program (play,
// launch_preview, open_url, reveal, restart_app, install_clt, install_brew,
// start_rebuild) and report_capture (it needs a running game).

#include "app_kit.h"
#include "core/settings.h"
#include "kit.h"
#include "platform/json.h"

namespace {

// One benchmark's command name and the JSON arguments the command is called with.
struct Call {
  const char* name;
  platform::Json args;
};

void BM_main_command(benchmark::State& state, const Call& call) {
  // The app, the table row and the arguments are set up before the loop, so only the command's run
  // is timed.
  auto& app = bench::typical_app();
  const auto& row = bench::command(call.name);
  const core::Args args(call.name, call.args);
  for (auto _ : state) {
    auto result = row.run(args, app);
    // A failed command fails the benchmark with its message.
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
}

void BM_shader_cache_clear(benchmark::State& state) {
  auto& app = bench::typical_app();
  const auto& row = bench::command("shader_cache_clear");
  const platform::Json none = platform::Json::object();
  const core::Args args("shader_cache_clear", none);
  for (auto _ : state) {
    // Refills the 500 cache files with the timer paused, so each timed clear has a full cache to
    // remove.
    state.PauseTiming();
    bench::make_shader_cache();
    state.ResumeTiming();
    auto result = row.run(args, app);
    if (!result) state.SkipWithError(result.error().c_str());
  }
}

}  // namespace

namespace bench {

void register_main_thread_commands() {
  // Built once; typical_app is called first, so the settings and input map read here come from
  // typical data.
  static const std::vector<Call> calls = [] {
    bench::typical_app();
    const platform::Json settings = core::to_json(core::get_settings());
    // save_settings is given the current settings, and save_input_map the bindings that a live
    // get_input_map returns, so each command saves back what is already there.
    return std::vector<Call>{
        {"get_settings", platform::Json::object()},
        {"save_settings", {{"settings", settings}}},
        {"take_play_request", platform::Json::object()},
        {"report_info", platform::Json::object()},
        {"stop_game", platform::Json::object()},
        {"log_paths", platform::Json::object()},
        {"read_game_log", platform::Json::object()},
        {"detect_rpcs3", platform::Json::object()},
        {"cancel_setup", platform::Json::object()},
        {"cancel_rebuild", platform::Json::object()},
        {"get_input_map", platform::Json::object()},
        {"save_input_map",
         {{"bindings", bench::command("get_input_map")
                           .run(core::Args("get_input_map", platform::Json::object()), bench::typical_app())
                           .value()["bindings"]}}},
        {"list_mods", platform::Json::object()},
        {"shader_cache_info", platform::Json::object()},
    };
  }();
  for (const auto& call : calls) {
    // Each call is registered under the name main/<command name>.
    benchmark::RegisterBenchmark((std::string("main/") + call.name).c_str(), BM_main_command, call)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("main/shader_cache_clear", BM_shader_cache_clear)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace bench
