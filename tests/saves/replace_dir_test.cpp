/*
 * Tests saves::replace_dir, which has a callback fill a hidden ".SLOT.incoming" sibling and then
 * swaps it in for the target, moving the old folder to ".SLOT.previous" before removing it. The
 * file_ops seam's fail_at injects an I/O error at a numbered filesystem operation, so each step of
 * the swap can be failed in turn. TearDown disarms it so no failure carries into the next test.
 * two_files is the usual fill and writes through the same seam, so its writes are counted as steps
 * too. Other tests cover leftovers of an interrupted swap, a missing or symlinked target, and
 * paths with no parent or name.
 */
#include "saves/replace_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "saves/file_ops.h"
#include "save_files.h"
#include "testkit.h"
#include "tree_contents.h"

namespace {

namespace fs = std::filesystem;
using saves_test::write;

using saves_test::tree;

// Writes "A" and "B" through the file seam, one operation each.
std::expected<void, std::string> two_files(const fs::path& incoming) {
  // Each write is one counted seam operation. With an existing target, "A" is step 4 and "B" step
  // 5, so failing step 5 leaves A already written inside incoming.
  for (const char* name : {"A", "B"}) {
    if (auto written = saves::file_ops::write_file(incoming / name, name); !written) {
      // The file name is put first, which gives the exact text the "fill half-way" case expects:
      // "B failed: Input/output error".
      return std::unexpected(std::string(name) + " failed: " + written.error().text);
    }
  }
  return {};
}

class ReplaceDir : public testkit::SandboxTest {
 protected:
  // Zero means no step fails, as in the "none" case, so every test starts and ends with no failure
  // armed.
  void TearDown() override { saves::file_ops::fail_at(0); }
  fs::path parent() { return sandbox.root() / "savedata"; }
  fs::path target() { return parent() / "SLOT"; }
  fs::path incoming() { return parent() / ".SLOT.incoming"; }
  fs::path previous() { return parent() / ".SLOT.previous"; }
  // Error messages begin with the path's plain string, so expected errors are built from this.
  std::string text(const fs::path& path) { return fs::path(path).string(); }
};

const std::set<std::string> old_content{"OLD=old", "sub/", "sub/KEEP=keep"};
const std::set<std::string> new_content{"A=A", "B=B"};

// The seam's operations, for an existing target: 1 create the parent, 2 clear
// incoming, 3 create incoming, 4-5 the fill's files, 6 move the target aside,
// 7 rename incoming in, 8-10 remove previous out of sight (clear the hidden
// name, rename previous to it, remove it). After 7 fails: 8 renames previous
// back, 9 removes incoming.
TEST_F(ReplaceDir, EachFailingStepLeavesTheOldFolderInPlace) {
  // fail is the seam step to fail and also a second one (0 for none). A nullopt target or previous
  // means that folder must not exist afterwards.
  struct Case {
    const char* step;
    unsigned fail;
    unsigned also;
    std::optional<std::string> error;  // nullopt: the swap succeeds
    std::optional<std::set<std::string>> target;
    std::optional<std::set<std::string>> previous;
  };
  // Each injected failure reports the path followed by the system's text for an I/O error.
  const std::string eio = ": Input/output error";
  // Failing step 2 when no incoming exists still lets the swap succeed, unlike
  // ALeftoverIncomingThatCannotBeClearedStopsTheSwap. Failing steps 7 and 8 together leaves no
  // target and the old folder aside. Failures from step 8 on come after the rename in, so the swap
  // succeeds with the old content left in previous.
  const Case cases[] = {
      {"none", 0, 0, std::nullopt, new_content, std::nullopt},
      {"parent", 1, 0, text(parent()) + eio, old_content, std::nullopt},
      {"clear missing incoming", 2, 0, std::nullopt, new_content, std::nullopt},
      {"incoming", 3, 0, text(incoming()) + eio, old_content, std::nullopt},
      {"fill half-way", 5, 0, "B failed: Input/output error", old_content, std::nullopt},
      {"move aside", 6, 0, text(target()) + eio, old_content, std::nullopt},
      {"rename in", 7, 0, text(target()) + eio, old_content, std::nullopt},
      {"rename in and back", 7, 8, text(target()) + eio, std::nullopt, old_content},
      {"last removal cannot start", 8, 0, std::nullopt, new_content, old_content},
      {"previous not renamed aside", 9, 0, std::nullopt, new_content, old_content},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Each case rebuilds the parent from nothing, so the step numbering in the comment above holds
    // for every case.
    fs::remove_all(parent());
    write(target() / "OLD", "old");
    write(target() / "sub/KEEP", "keep");

    saves::file_ops::fail_at(c.fail, c.also);
    auto swapped = saves::replace_dir(target(), two_files);
    // Disarmed at once, so the checks below run with no failure armed.
    saves::file_ops::fail_at(0);

    if (c.error) {
      ASSERT_FALSE(swapped);
      EXPECT_EQ(swapped.error(), *c.error);
    } else {
      EXPECT_TRUE(swapped) << swapped.error();
    }
    if (c.target) {
      EXPECT_EQ(tree(target()), *c.target);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target())));
    }
    if (c.previous) {
      EXPECT_EQ(tree(previous()), *c.previous);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(previous())));
    }
    // Whatever the outcome, incoming must never be left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(incoming())));
  }
}

// With no target there is nothing to move aside. The fill must receive the empty incoming path,
// and afterwards the parent holds only SLOT.
TEST_F(ReplaceDir, AMissingTargetIsMadeWithoutAPreviousFolder) {
  auto swapped = saves::replace_dir(target(), [&](const fs::path& in) -> std::expected<void, std::string> {
    EXPECT_EQ(in, incoming());
    EXPECT_TRUE(fs::is_empty(in));
    return two_files(in);
  });
  ASSERT_TRUE(swapped) << swapped.error();
  EXPECT_EQ(tree(target()), new_content);
  EXPECT_EQ(tree(parent()), (std::set<std::string>{"SLOT/", "SLOT/A=A", "SLOT/B=B"}));
}

// Both leftovers must go before the fill runs: this fill refuses a non-empty incoming, and the
// final listing shows no stale previous.
TEST_F(ReplaceDir, LeftoversOfAnInterruptedSwapAreClearedFirst) {
  write(target() / "OLD", "old");
  write(incoming() / "STRAY", "from an interrupted swap");
  write(previous() / "STALE", "stale");
  auto swapped = saves::replace_dir(target(), [](const fs::path& in) -> std::expected<void, std::string> {
    if (!fs::is_empty(in)) return std::unexpected("incoming not empty");
    return two_files(in);
  });
  ASSERT_TRUE(swapped) << swapped.error();
  EXPECT_EQ(tree(parent()), (std::set<std::string>{"SLOT/", "SLOT/A=A", "SLOT/B=B"}));
}

// What a swap cut short between its two renames leaves: no target, the old folder aside.
TEST_F(ReplaceDir, AFolderLeftMovedAsideIsPutBackFirst) {
  write(previous() / "OLD", "old");
  write(previous() / "sub/KEEP", "keep");
  // With no target beside it, previous is renamed back into the target's place.
  saves::put_back_moved_aside(target());
  EXPECT_EQ(tree(target()), old_content);
  EXPECT_FALSE(fs::exists(fs::symlink_status(previous())));

  // Beside a target, a previous folder is stale and stays until a swap clears it.
  write(previous() / "STALE", "stale");
  saves::put_back_moved_aside(target());
  EXPECT_EQ(tree(target()), old_content);
  EXPECT_EQ(tree(previous()), (std::set<std::string>{"STALE=stale"}));

  fs::remove_all(target());
  fs::remove_all(previous());
  write(previous() / "OLD", "old");
  // replace_dir puts the moved-aside folder back before filling, so the fill already sees OLD at
  // the target.
  auto swapped = saves::replace_dir(target(), [&](const fs::path& in) -> std::expected<void, std::string> {
    EXPECT_EQ(tree(target()), (std::set<std::string>{"OLD=old"}));
    return two_files(in);
  });
  ASSERT_TRUE(swapped) << swapped.error();
  EXPECT_EQ(tree(parent()), (std::set<std::string>{"SLOT/", "SLOT/A=A", "SLOT/B=B"}));
}

TEST_F(ReplaceDir, ALeftoverIncomingThatCannotBeClearedStopsTheSwap) {
  write(target() / "OLD", "old");
  write(target() / "sub/KEEP", "keep");
  write(incoming() / "STRAY", "from an interrupted swap");
  bool filled = false;
  // Step 2 is clearing incoming. Failing it while a real leftover exists stops the swap before the
  // fill is called, and the target keeps its old content.
  saves::file_ops::fail_at(2);
  auto swapped = saves::replace_dir(target(), [&](const fs::path&) -> std::expected<void, std::string> {
    filled = true;
    return {};
  });
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error(), text(incoming()) + ": Input/output error");
  EXPECT_FALSE(filled);
  EXPECT_EQ(tree(target()), old_content);
}

// The link itself is replaced by a real folder. The folder it pointed to keeps OLD, and no
// previous remains.
TEST_F(ReplaceDir, ALinkedTargetIsSwappedAsTheLink) {
  const fs::path elsewhere = sandbox.root() / "elsewhere";
  write(elsewhere / "OLD", "old");
  fs::create_directories(parent());
  fs::create_directory_symlink(elsewhere, target());

  auto swapped = saves::replace_dir(target(), two_files);
  ASSERT_TRUE(swapped) << swapped.error();
  EXPECT_FALSE(fs::is_symlink(target()));
  EXPECT_EQ(tree(target()), new_content);
  EXPECT_EQ(tree(elsewhere), (std::set<std::string>{"OLD=old"}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(previous())));
}

TEST_F(ReplaceDir, TargetsWithoutParentOrNameAreRefused) {
  auto never = [](const fs::path&) -> std::expected<void, std::string> { return std::unexpected("filled"); };
  // "/" and "" have no parent, and "savedata/.." has no usable folder name, so the fill is never
  // reached. A trailing "/" is accepted.
  EXPECT_EQ(saves::replace_dir("/", never).error(), "no parent folder");
  EXPECT_EQ(saves::replace_dir("", never).error(), "no parent folder");
  EXPECT_EQ(saves::replace_dir(parent() / "..", never).error(), "no folder name");
  // A trailing separator names the same folder.
  write(target() / "OLD", "old");
  ASSERT_TRUE(saves::replace_dir(text(target()) + "/", two_files));
  EXPECT_EQ(tree(target()), new_content);
}

}  // namespace
