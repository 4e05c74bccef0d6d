/*
 * Checks how mod packs are found and described. is_texture_name decides from a file name alone
 * whether it counts as a texture, and description_of takes a pack's description from info.txt
 * text. count_textures walks a pack folder to a fixed depth, and list scans the mods folder into
 * ModPack entries sorted by lower-cased name, which to_json renders. The cases build real folders,
 * symbolic links, FIFOs and device links under a per-test sandbox, so each rule is tested against
 * the file system's own behaviour.
 */
#include "mods/packs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit.h"

namespace {

namespace fs = std::filesystem;

// Keeps only the names, so the order of a whole listing can be compared in one expectation.
std::vector<std::string> names_of(const std::vector<mods::ModPack>& packs) {
  std::vector<std::string> names;
  for (const auto& pack : packs) names.push_back(pack.name);
  return names;
}

// Texture paths reach several levels below the pack, so parent folders are made first.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  testkit::write_text(file, "");
}

// The shortest name that matches: sixteen hexadecimal digits, then ".png".
constexpr const char* texture = "0123456789abcdef.png";

class ModPacks : public testkit::SandboxTest {
 protected:
  fs::path mods = sandbox.root() / "mods";
};

// The cases show the rule: exactly sixteen hexadecimal digits at the start, then ".png" directly
// or a non-hex character followed by anything. The name must end in ".png" in any case and must
// not start with a dot.
TEST(TextureNames, MatchByNameAlone) {
  const struct {
    const char* name;
    bool texture;
  } cases[] = {
      {"0123456789abcdef.png", true},           // 16 digits and ".png": 20 bytes, the shortest
      {"0123456789ABCDEF_any text.PNG", true},  // capitals, "_" and text after the digits
      {"0123456789abcdef-x.Png", true},         // mixed case ending
      {"0123456789abcdef0.png", false},         // a seventeenth hexadecimal digit
      {"0123456789abcde.png", false},           // fifteen digits
      {"0123456789abcdeg.png", false},          // a non-digit among the sixteen
      {"0123456789abcdef.jpg", false},          // another ending
      {"0123456789abcdef.png.txt", false},      // ".png" not at the end
      {".0123456789abcdef.png", false},         // a leading dot
      {"0123456789abcdef\xE9.png", true},       // a byte that is not UTF-8 after the digits
      {"0123456789abcdef", false},
      {"", false},
  };
  // Streaming the name identifies which case failed.
  for (const auto& c : cases) EXPECT_EQ(mods::is_texture_name(c.name), c.texture) << c.name;
}

// Blank and whitespace-only lines are skipped, including U+3000 ideographic spaces. The first real
// line is trimmed, then cut to 200 characters: the e_acute case of 500 bytes must give 400 bytes,
// not 200.
TEST(PackDescriptions, FirstNonBlankLineTrimmedAndCut) {
  const std::string long_line(250, 'x');
  std::string e_acute;
  for (int i = 0; i < 250; ++i) e_acute += "\xC3\xA9";  // "é": 2 bytes a character
  std::string first_200_e_acute;
  for (int i = 0; i < 200; ++i) first_200_e_acute += "\xC3\xA9";
  const struct {
    std::string text;
    std::string description;
  } cases[] = {
      {"\n\n  " + long_line + "  \n", std::string(200, 'x')},  // two empty lines, then cut after trimming
      {"HD textures\r\nsecond line\r\n", "HD textures"},
      {" \t\r\n\xE3\x80\x80 Ideographic blanks \xE3\x80\x80\n", "Ideographic blanks"},
      {e_acute, first_200_e_acute},  // characters, not bytes
      {"last line without a line feed", "last line without a line feed"},
      {"\n \n\t\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mods::description_of(c.text), c.description) << c.text;
}

// A missing mods folder is not an error: list creates it and returns no packs.
TEST_F(ModPacks, MissingFolderIsCreatedAndEmpty) {
  EXPECT_TRUE(mods::list(mods).empty());
  EXPECT_TRUE(fs::is_directory(mods));
}

TEST_F(ModPacks, ListsUsableFoldersSortedByLowerCaseName) {
  // ".git" (leading dot), "   " (blanks only), "a,b" and "back\\slash" are expected to be left
  // out. " HD " keeps its blanks, and "caf\xE9" comes back with the byte that is not UTF-8
  // replaced by U+FFFD.
  for (const char* name : {"beta", "Alpha", "alpha2", " HD ", ".git", "   ", "a,b", "back\\slash", "caf\xE9"}) {
    fs::create_directories(mods / name);
  }
  // A loose file, a top-level texture, a link to a file and a dangling link must not become packs;
  // only the link to a folder elsewhere does.
  touch(mods / "loose.txt");
  touch(mods / ("0123456789abcdef.png"));
  fs::create_directories(sandbox.root() / "elsewhere/linked pack");
  touch(sandbox.root() / "elsewhere/linked pack" / texture);
  fs::create_directory_symlink(sandbox.root() / "elsewhere/linked pack", mods / "linked");
  fs::create_symlink(mods / "loose.txt", mods / "link to a file");
  fs::create_symlink(sandbox.root() / "nowhere", mods / "dangling");

  const auto packs = mods::list(mods);
  // " HD " sorts first because a space is below every letter, and "Alpha" precedes "alpha2" once
  // both are lower-cased.
  EXPECT_EQ(names_of(packs),
            (std::vector<std::string>{" HD ", "Alpha", "alpha2", "beta", "caf\xEF\xBF\xBD", "linked"}));
  // The linked pack's texture is counted through the link, not skipped.
  EXPECT_EQ(packs.back().textures, 1u);
  EXPECT_EQ(mods::to_json(packs.back()).dump(), R"({"name":"linked","textures":1,"description":""})");
}

// Names equal once lower-cased must keep directory_iterator's order, whatever order the file
// system returns, so the sort has to be stable.
TEST_F(ModPacks, NamesEqualButForCaseKeepTheListingOrder) {
  for (const char* name : {"pack", "PACK", "Pack", "pAck"}) fs::create_directories(mods / name);
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(mods)) listed.push_back(entry.path().filename());
  EXPECT_EQ(names_of(mods::list(mods)), listed);
}

TEST_F(ModPacks, SortsByFullUnicodeLowerCase) {
  // "Éa" lower-cases to "éa" (0xC3 0xA9...), which sorts after "z"; "ΣΑ" after "σ".
  for (const char* name : {"\xC3\x89"
                           "a",
                           "z", "\xCE\xA3\xCE\x91", "\xCF\x83"})
    fs::create_directories(mods / name);
  // "σ" is CF 83 and "σα" also starts CF 83, so the shorter name sorts first.
  EXPECT_EQ(names_of(mods::list(mods)), (std::vector<std::string>{"z",
                                                                  "\xC3\x89"
                                                                  "a",
                                                                  "\xCF\x83", "\xCE\xA3\xCE\x91"}));
}

// Only "described" yields text. A Latin-1 file, a FIFO, a link to /dev/zero, a folder named
// info.txt, a file of 2 MiB plus 4 bytes and an absent file all give an empty description. The
// test returning at all shows that the FIFO and /dev/zero neither block nor read forever.
TEST_F(ModPacks, DescriptionsFromInfoFiles) {
  const std::string long_line(250, 'y');
  fs::create_directories(mods / "described");
  testkit::write_text(mods / "described/info.txt", "\n\n" + long_line + "\n");
  fs::create_directories(mods / "latin1");
  testkit::write_text(mods / "latin1/info.txt", "caf\xE9\n");
  fs::create_directories(mods / "fifo");
  ASSERT_EQ(::mkfifo((mods / "fifo/info.txt").c_str(), 0644), 0);
  fs::create_directories(mods / "zero");
  fs::create_symlink("/dev/zero", mods / "zero/info.txt");
  fs::create_directories(mods / "folder/info.txt");
  fs::create_directories(mods / "huge");
  testkit::write_text(mods / "huge/info.txt", "big\n" + std::string(2 << 20, ' '));
  fs::create_directories(mods / "missing");

  const auto packs = mods::list(mods);
  // Seven packs: a folder is listed whatever its info.txt holds.
  ASSERT_EQ(packs.size(), 7u);
  for (const auto& pack : packs) {
    EXPECT_EQ(pack.description, pack.name == "described" ? std::string(200, 'y') : "") << pack.name;
  }
}

// The loop puts a texture at depths 0 to 7 below the pack. Only depths 0 to 6 may count, and
// hidden entries never count.
TEST_F(ModPacks, CountsTexturesSixLevelsDeep) {
  const fs::path pack = mods / "deep";
  fs::path level = pack;
  for (int depth = 0; depth <= 7; ++depth) {
    touch(level / texture);  // in the pack, and 1 to 7 levels below it
    level /= "d";
  }
  touch(pack / "0123456789ABCDEF_other.PNG");
  touch(pack / "readme.txt");
  touch(pack / ".hidden/0123456789abcdef.png");
  touch(pack / ".0123456789abcdef.png");
  ASSERT_EQ(::mkfifo((pack / "0123456789abcdef_fifo.png").c_str(), 0644), 0);  // counted, never opened

  // 1 at the pack, 6 at depths 1 to 6, the _other.PNG and the FIFO make 9. Depth 7, .hidden and
  // the dot-named file are left out.
  EXPECT_EQ(mods::count_textures(pack, 0), 1u + 6u + 1u + 1u);
  // The second argument is the depth the start folder already has: starting at pack/d with 1
  // reaches depths 1 to 6 of the pack, giving 6.
  EXPECT_EQ(mods::count_textures(pack / "d", 1), 6u);
  const auto packs = mods::list(mods);
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_EQ(packs[0].textures, 9u);
}

// A loop back to the pack, 50 links to "shared" and 50 links from a/b up to a must leave the count
// at 2: the pack's own texture and shared's. Each folder is counted once, so the walk neither
// grows with the links nor loops.
TEST_F(ModPacks, LinkedFoldersAreCountedOnce) {
  const fs::path pack = mods / "links";
  touch(pack / "shared" / texture);
  touch(pack / texture);
  fs::create_directory_symlink(pack, pack / "loop");  // back up to the pack itself
  for (int i = 0; i < 50; ++i) fs::create_directory_symlink(pack / "shared", pack / ("to-shared-" + std::to_string(i)));
  fs::create_directories(pack / "a/b");
  for (int i = 0; i < 50; ++i) fs::create_directory_symlink(pack / "a", pack / ("a/b/up-" + std::to_string(i)));
  EXPECT_EQ(mods::count_textures(pack, 0), 2u);
}

}  // namespace
