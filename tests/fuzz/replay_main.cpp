// Replays inputs through a fuzz target without libFuzzer, for CTest:
//   target FILE...            runs each file (a folder: each file in it)
//   target --check-seeds      runs every seed

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "fuzz_target.h"

namespace fs = std::filesystem;

namespace {

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

bool run_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << path.string() << ": cannot be read\n";
    return false;
  }
  run(std::string(std::istreambuf_iterator<char>(in), {}));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--check-seeds") {
    for (const auto& seed : fuzz_seeds()) run(seed);
    return 0;
  }
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const fs::path path = argv[i];
    if (fs::is_directory(path)) {
      for (const auto& entry : fs::directory_iterator(path)) {
        if (entry.is_regular_file()) ok = run_file(entry.path()) && ok;
      }
    } else {
      ok = run_file(path) && ok;
    }
  }
  return ok ? 0 : 1;
}
