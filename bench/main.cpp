// The benchmarks' entry point: the scratch folder (and HOME) is made before
// any benchmark runs and removed when they are done.
#include <benchmark/benchmark.h>

#include "app_kit.h"
#include "kit.h"

int main(int argc, char** argv) {
  bench::scratch();
  bench::register_main_thread_commands();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
