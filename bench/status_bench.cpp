// get_status with a built install and 100 slots.

#include "app/status.h"
#include "app_kit.h"
#include "kit.h"

namespace {

void BM_get_status(benchmark::State& state) {
  auto& app = bench::typical_app();
  for (auto _ : state) {
    // Each iteration builds the status and turns it into JSON; a null "install" means the install
    // that typical_app made was not found, and the benchmark fails.
    auto status = app::to_json(app::get_status(app));
    if (status["install"].is_null()) state.SkipWithError("the install was not found");
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_get_status)->Name("status/get_status")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
