// Slot tests that need Linux: reads counted through /proc.

#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <fmt/core.h>

#include "core/settings.h"
#include "saves/slots.h"
#include "save_files.h"
#include "slots_fixture.h"

namespace {

using saves_test::Slots;
using saves_test::write_dated;

// Bytes this process has read so far, as Linux counts them.
std::uint64_t bytes_read() {
  std::ifstream io("/proc/self/io");
  for (std::string key; io >> key;) {
    std::uint64_t value = 0;
    io >> value;
    if (key == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

// The status record shows no state hash, so its latest save reads no STATE file.
TEST_F(Slots, LastSaveReadsNoStateFile) {
  const std::string state(4 * 1024 * 1024, 's');
  write_dated(port() / "QZRV41729-A/STATE", state, 100);
  write_dated(port() / "QZRV41729-B/STATE", state, 200);
  write_dated(port() / "QZRV41729-B/PARAM.SFO", "TITLE=T\n");
  const auto before = bytes_read();
  const auto latest = saves::last_save(core::Settings::defaults());
  const auto read = bytes_read() - before;
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->title, "T");
  EXPECT_LT(read, state.size());
  // The page's slot list still has the hash.
  EXPECT_EQ(saves::slots_in(port(), saves::Side::port, "00000001", false).at(1).state_hash,
            fmt::format("{:016x}", saves::fnv1a(state)));
}

}  // namespace
