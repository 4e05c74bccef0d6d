/*
 * Tests the platform's regular-file helpers in a sandbox that SetUp fills before each test with a
 * FIFO that has no writer, a link to /dev/zero, a folder and the five-byte file "hello". Whole
 * reads, piecewise reads, content comparisons and copies are each given the three odd paths and
 * must refuse them without waiting on the FIFO or reading /dev/zero forever. The remaining tests
 * cover the size bound of whole reads, pieces that join back into the file, byte-exact comparison,
 * copies that keep permissions, refusing a link at the final path when asked, and folder listings
 * and flushes.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "hostile_files.h"
#include "platform/folders.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

// FIFOs without a writer and devices stand where files should be; opening one
// must not wait and reading one must not run on forever.
class RegularFileTest : public testkit::SandboxTest {
 protected:
  // The link to /dev/zero names a device that looks like a file once followed and never reaches
  // its end, so only a type check stops a read of it.
  void SetUp() override {
    testkit::make_fifo(fifo());
    fs::create_symlink("/dev/zero", zero());
    fs::create_directory(folder());
    testkit::write_text(file(), "hello");
  }
  fs::path fifo() { return sandbox.root() / "fifo"; }
  fs::path zero() { return sandbox.root() / "zero"; }
  fs::path folder() { return sandbox.root() / "folder"; }
  fs::path file() { return sandbox.root() / "file"; }
};

TEST_F(RegularFileTest, OnlyRegularFilesAreRead) {
  testkit::within_a_minute(
      [&] {
        for (const fs::path& odd : {fifo(), zero(), folder()}) {
          // The bound, 1 << 20 bytes, is far above anything these paths should yield, so the
          // refusal can only come from the file's type; sys stays 0 because no system call failed.
          const auto read = platform::read_regular_file(odd, 1 << 20);
          ASSERT_FALSE(read) << odd;
          EXPECT_EQ(read.error().text, odd.string() + ": not a regular file");
          EXPECT_EQ(read.error().sys, 0);
          // Not one piece is taken from them (/dev/zero would never end).
          try {
            // The callback throws on any piece at all, so catching the logic_error proves that a
            // piece was delivered before the refusal.
            EXPECT_FALSE(
                platform::read_regular_pieces(odd, [](std::string_view) { throw std::logic_error("a piece"); }));
          } catch (const std::logic_error&) {
            ADD_FAILURE() << "read a piece of " << odd;
          }
        }
      },
      {fifo()});
  // Outside the timed block, the same calls succeed on the plain file, both directly and through a
  // link to it.
  EXPECT_EQ(platform::read_regular_file(file(), 1 << 20).value(), "hello");
  fs::create_symlink(file(), sandbox.root() / "link");
  EXPECT_EQ(platform::read_regular_file(sandbox.root() / "link", 5).value(), "hello");  // links are followed
  EXPECT_EQ(platform::read_regular_file(sandbox.root() / "missing", 5).error().sys, ENOENT);
}

TEST_F(RegularFileTest, WholeReadsStopAtTheirBound) {
  EXPECT_EQ(platform::read_regular_file(file(), 5).value(), "hello");
  // A bound of 4 is one byte short of "hello", so the read fails with EFBIG and the path is put
  // before the system's text.
  const auto over = platform::read_regular_file(file(), 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, file().string() + ": File too large");
  EXPECT_EQ(over.error().sys, EFBIG);
}

TEST_F(RegularFileTest, PiecesCoverTheWholeFile) {
  std::string big(1'000'003, 'x');
  // Writing the low byte of the index at every seventh position makes pieces that are misplaced,
  // repeated or dropped change the joined result; 1,000,003 is odd, so it is no multiple of any
  // power-of-two piece size.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char(i);
  testkit::write_text(file(), big);
  std::string joined;
  std::size_t pieces = 0;
  ASSERT_TRUE(platform::read_regular_pieces(file(), [&](std::string_view piece) {
    joined.append(piece);
    ++pieces;
  }));
  EXPECT_EQ(joined, big);
  // More than one piece shows that the file was really split rather than handed over in a single
  // piece.
  EXPECT_GT(pieces, 1u);
}

TEST_F(RegularFileTest, ContentsAreComparedToTheLastByte) {
  std::string big(300'001, 'x');
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char(i);
  const fs::path other = sandbox.root() / "other";
  testkit::write_text(file(), big);
  testkit::write_text(other, big);
  EXPECT_EQ(platform::same_regular_content(file(), other), true);

  // One byte changed in a later piece, in the very last byte, and one byte fewer.
  for (std::size_t at : {std::size_t(200'000), big.size() - 1}) {
    std::string changed = big;
    // XOR with 1 flips the lowest bit, so the byte always differs from the original whatever its
    // value.
    changed[at] = char(changed[at] ^ 1);
    testkit::write_text(other, changed);
    EXPECT_EQ(platform::same_regular_content(file(), other), false) << at;
  }
  // Here every byte the two files share is equal, so only the difference in length can tell them
  // apart.
  testkit::write_text(other, big.substr(0, big.size() - 1));
  EXPECT_EQ(platform::same_regular_content(file(), other), false);

  // Anything but two regular files is an error naming the one at fault, never a wait.
  for (const fs::path& odd : {fifo(), zero(), folder(), sandbox.root() / "missing"}) {
    auto first = platform::same_regular_content(odd, file());
    ASSERT_FALSE(first) << odd;
    EXPECT_NE(first.error().text.find(odd.filename().string()), std::string::npos) << first.error().text;
    // The order is reversed as well, so an odd path in either position is refused.
    EXPECT_FALSE(platform::same_regular_content(file(), odd)) << odd;
  }
}

TEST_F(RegularFileTest, CopiesRegularFilesOnly) {
  ::chmod(file().c_str(), 0640);
  const fs::path copy = sandbox.root() / "copy";
  ASSERT_TRUE(platform::copy_regular_file(file(), copy));
  EXPECT_EQ(testkit::read_text(copy), "hello");
  // The mode 0640 set with chmod has to reach the copy.
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms(0640));

  testkit::within_a_minute(
      [&] {
        for (const fs::path& odd : {fifo(), zero(), folder()}) {
          const auto copied = platform::copy_regular_file(odd, sandbox.root() / "odd-copy");
          ASSERT_FALSE(copied) << odd;
          EXPECT_EQ(copied.error().text, odd.string() + ": not a regular file");
        }
        // A link or a FIFO at the destination is never written through or waited on.
        fs::create_symlink(copy, sandbox.root() / "to-link");
        // With a link at the destination, the copy must fail with ELOOP rather than overwrite the
        // earlier copy that the link points to.
        EXPECT_EQ(platform::copy_regular_file(file(), sandbox.root() / "to-link").error().sys, ELOOP);
        // Opening the FIFO for writing would block without a reader, so the copy must refuse it
        // instead.
        EXPECT_FALSE(platform::copy_regular_file(file(), fifo()));
      },
      {fifo()});
}

// Asked to, a file read and a listing refuse a link standing at the path itself;
// links further up the path are still followed.
TEST_F(RegularFileTest, ALinkAtThePathIsRefusedWhenAsked) {
  using platform::AtLink;
  testkit::write_text(folder() / "inner", "x");
  fs::create_symlink(file(), sandbox.root() / "file-link");
  fs::create_directory_symlink(folder(), sandbox.root() / "folder-link");

  // With AtLink::refuse, a link that is the last part of the path fails with ELOOP.
  EXPECT_EQ(platform::read_regular_file(sandbox.root() / "file-link", 5, AtLink::refuse).error().sys, ELOOP);
  EXPECT_FALSE(platform::list_folder(sandbox.root() / "folder-link", AtLink::refuse));
  EXPECT_EQ(platform::read_regular_file(file(), 5, AtLink::refuse).value(), "hello");
  // Here folder-link comes earlier in the path, so it is followed even under refuse.
  EXPECT_EQ(platform::read_regular_file(sandbox.root() / "folder-link/inner", 5, AtLink::refuse).value(), "x");
  EXPECT_EQ(platform::list_folder(folder(), AtLink::refuse).value().size(), 1u);
  EXPECT_EQ(platform::list_folder(sandbox.root() / "folder-link").value().size(), 1u);  // followed unless asked
}

TEST_F(RegularFileTest, ListingsAndFlushes) {
  testkit::write_text(folder() / "a", "");
  fs::create_directory(folder() / "b");
  fs::create_symlink("b", folder() / "c");
  // Each entry carries its own type, and links are not followed: c is reported as a symlink even
  // though it points to the folder b.
  auto listed = platform::list_folder(folder());
  ASSERT_TRUE(listed);
  std::map<std::string, fs::file_type> types;
  for (const auto& entry : *listed) types[entry.name] = entry.type;
  EXPECT_EQ(types, (std::map<std::string, fs::file_type>{
                       {"a", fs::file_type::regular}, {"b", fs::file_type::directory}, {"c", fs::file_type::symlink}}));
  // A regular file cannot be listed and gives ENOTDIR; a missing path gives the path followed by
  // the system's text.
  EXPECT_EQ(platform::list_folder(file()).error().sys, ENOTDIR);
  EXPECT_EQ(platform::list_folder(sandbox.root() / "missing").error().text,
            (sandbox.root() / "missing").string() + ": No such file or directory");

  // Both a file and a folder can be flushed; a missing path gives ENOENT.
  EXPECT_TRUE(platform::flush_to_disk(file()));
  EXPECT_TRUE(platform::flush_to_disk(folder()));
  EXPECT_EQ(platform::flush_to_disk(sandbox.root() / "missing").error().sys, ENOENT);
}

}  // namespace
