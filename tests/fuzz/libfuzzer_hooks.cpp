// Linked into the libFuzzer programs only.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_target.h"

// g++ traces floating-point comparisons too, which libFuzzer does not take.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

// With Q2_FUZZ_WRITE_SEEDS=DIR the program writes its seeds there and exits.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = std::getenv("Q2_FUZZ_WRITE_SEEDS");
  if (folder == nullptr) return 0;
  std::filesystem::create_directories(folder);
  int n = 0;
  for (const auto& seed : fuzz_seeds()) {
    std::ofstream(std::filesystem::path(folder) / ("seed-" + std::to_string(n++)), std::ios::binary) << seed;
  }
  std::exit(0);
}
