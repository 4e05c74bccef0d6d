// Source and icon files dated after 2262, where signed 64-bit nanoseconds end.

#include <gtest/gtest.h>

#include "app_icon/refresh.h"
#include "pictures.h"
#include "platform/file_time.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t year_2300 = 10'413'792'000;  // 2300-01-01 00:00:00 UTC

// Needs a file system that stores modification times past 2262; set_modified reports whether it
// could set one.
class LateFileTimes : public testkit::SandboxTest {
 protected:
  fs::path src() const { return sandbox.root() / "ICON0.PNG"; }
  fs::path dst() const { return sandbox.data_root() / "app-icon.png"; }
};

// The key is the path, "@", then seconds × 10⁹ plus nanoseconds. 10413792000 s and 7 ns give
// 10413792000000000007, which is beyond the signed 64-bit maximum, so the count needs a wider
// type.
TEST_F(LateFileTimes, TheKeyCarriesTheWholeNanosecondCount) {
  testkit::write_text(src(), "x");
  ASSERT_TRUE(platform::set_modified(src(), {year_2300, 7}));
  EXPECT_EQ(app_icon::key(src()), src().string() + "@10413792000000000007");
  ASSERT_TRUE(platform::set_modified(src(), {-5, 0}));
  EXPECT_EQ(app_icon::key(src()), src().string() + "@0");  // before 1970
}

TEST_F(LateFileTimes, ASourceDatedAfter2262IsComposedWithItsSecondInTheStamp) {
  pictures::write_file(src(), pictures::solid(2, 2, 10, 200, 30, 255));
  ASSERT_TRUE(platform::set_modified(src(), {year_2300, 0}));
  ASSERT_EQ(app_icon::refresh(dst(), src()), dst());
  // The stamp keeps the source's whole seconds, 10413792000, as they are.
  EXPECT_EQ(testkit::read_text(sandbox.data_root() / "app-icon.png.src"),
            src().string() + "\n" + std::to_string(fs::file_size(src())) + "\n10413792000\n1\n");
}

}  // namespace
