/*
 * Checks the shader-cache commands. shader_cache_dir reads the folder from the settings'
 * extra-environment text, and shader_cache_info_now measures it. removal_refusal rejects relative
 * paths, root, home and the data folder. shader_cache_clear checks for a running game, holds the
 * game lock, applies that refusal and removes the tree. The lower layers, core::dir_usage and
 * platform::remove_tree, are driven on chains thousands of levels deep built with openat, on a 64
 * KiB stack, and on FIFOs, device and dangling links. Each test writes its settings through
 * set_extra_env before the call it checks reads them.
 */
#include "mods/shader_cache.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "core/files.h"
#include "core/settings.h"
#include "hostile_files.h"
#include "platform/remove_tree.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using mods::ShaderCacheInfo;

// The content is size copies of 'x', so a file's byte count is exactly size; parent folders are
// made first for nested cache paths.
void write_bytes(const fs::path& file, std::size_t size) {
  fs::create_directories(file.parent_path());
  testkit::write_text(file, std::string(size, 'x'));
}

/// Runs `work` on a thread with a 64 KiB stack: well below the 512 KiB that
/// macOS gives secondary threads, so a walk that recurses per level fails here.
void on_small_stack(const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
  pthread_t thread;
  // A lambda with no captures converts to the plain function pointer pthread_create takes; the
  // std::function arrives through the void* argument.
  auto call = [](void* fn) -> void* {
    (*static_cast<const std::function<void()>*>(fn))();
    return nullptr;
  };
  // The const_cast only fits the void* parameter: the thread reads work through a const pointer.
  ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&work)), 0);
  // Joining before returning keeps the caller's work object alive for the whole run on the thread.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

/// A chain of `depth` folders named "d" below `root`, with one 3-byte file at
/// the bottom; made one level at a time, so no long path is ever handed over.
void deep_chain(const fs::path& root, int depth) {
  fs::create_directories(root);
  // Each level is created and opened relative to the previous descriptor, so no call gets more
  // than one name and the chain can pass PATH_MAX.
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(dir, "d", 0755), 0) << i;
    const int next = ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    ASSERT_GE(next, 0) << i;
    dir = next;
  }
  const int file = ::openat(dir, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ::close(dir);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, "abc", 3), 3);
  ::close(file);
}

/// The folder `depth` levels of "d" below `root`, opened one level at a time;
/// -1 when one is missing.
int open_at_depth(const fs::path& root, int depth) {
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The loop stops at the first failed open: dir then holds -1, which is returned. On success the
  // caller owns the descriptor and must close it.
  for (int i = 0; i < depth && dir >= 0; ++i) {
    const int next = ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  return dir;
}

class ShaderCache : public testkit::SandboxTest {
 protected:
  // Writes a full default settings file with only extra_env changed, replacing whatever the file
  // held before.
  void set_extra_env(const std::string& text) {
    core::Settings settings = core::Settings::defaults();
    settings.extra_env = text;
    ASSERT_TRUE(core::write_settings(settings));
  }

  fs::path default_cache() { return sandbox.data_root() / "shader-cache"; }

  // A fresh AppState for each test; its game_pid is what the clear checks and locks.
  core::AppState state;
};

// The cases show the parsing rules. Only PS3_SHADER_CACHE counts, not names that start with it.
// "export", blanks around "=" and quotes are accepted, and comment lines are skipped. The first
// definition wins, and "0" or an empty value switches the cache off even when later lines name a
// folder. "~" is kept as written. A line holding a NUL is skipped, so the next definition applies.
TEST_F(ShaderCache, FolderFromTheExtraEnvironment) {
  using namespace std::string_literals;
  const auto fallback = sandbox.data_root() / "shader-cache";
  const struct {
    std::string extra_env;
    std::optional<fs::path> dir;
  } cases[] = {
      {"", fallback},
      {"PS3_OTHER=/x\nPS3_SHADER_CACHE_DIR=/y", fallback},
      {"PS3_SHADER_CACHE=/cache", "/cache"},
      {"export PS3_SHADER_CACHE = \"/with blanks\"", "/with blanks"},
      {"# PS3_SHADER_CACHE=/commented\nPS3_SHADER_CACHE=/second", "/second"},
      {"PS3_SHADER_CACHE=/first\nPS3_SHADER_CACHE=/second", "/first"},
      {"PS3_SHADER_CACHE=0\nPS3_SHADER_CACHE=/second", std::nullopt},
      {"PS3_SHADER_CACHE=", std::nullopt},
      {"PS3_SHADER_CACHE=~/cache", "~/cache"},                                   // as written: no tilde expansion
      {"PS3_SHADER_CACHE=/docs\0/cache\nPS3_SHADER_CACHE=/second"s, "/second"},  // a NUL: left out
  };
  for (const auto& c : cases) EXPECT_EQ(mods::shader_cache_dir(c.extra_env), c.dir) << c.extra_env;
}

TEST_F(ShaderCache, InfoCountsEveryFileBelowTheFolder) {
  write_bytes(default_cache() / "a.bin", 10);
  write_bytes(default_cache() / "sub/b.bin", 20);
  write_bytes(default_cache() / "sub/deeper/c.bin", 30);
  write_bytes(default_cache() / "empty-file", 0);
  fs::create_directories(default_cache() / "empty-folder");
  write_bytes(sandbox.root() / "big/file", 1000);
  fs::create_directory_symlink(sandbox.root() / "big", default_cache() / "link");  // one file: the link itself
  // The link is measured as itself: its size is the length of its target path, not the 1000 bytes
  // behind it.
  const auto link_size = fs::symlink_status(default_cache() / "link").type() == fs::file_type::symlink
                             ? (sandbox.root() / "big").string().size()
                             : 0;

  const ShaderCacheInfo info = mods::shader_cache_info_now();
  EXPECT_EQ(info.path, default_cache().string());
  EXPECT_EQ(info.bytes, 60u + link_size);
  // a.bin, b.bin, c.bin, empty-file and the link make 5; empty-folder adds nothing. The bytes are
  // 10 + 20 + 30 + 0 plus the link's size.
  EXPECT_EQ(info.files, 5u);
  EXPECT_EQ(mods::to_json(info).dump(), R"({"path":")" + default_cache().string() + R"(","bytes":)" +
                                            std::to_string(60 + link_size) + R"(,"files":5})");
}

// With no settings file, the missing default folder is reported with zeros, not an error. When the
// cache is switched off, the path becomes JSON null and the 10-byte file is not measured.
TEST_F(ShaderCache, InfoOfAMissingOrSwitchedOffCache) {
  EXPECT_EQ(mods::to_json(mods::shader_cache_info_now()).dump(),
            R"({"path":")" + default_cache().string() + R"(","bytes":0,"files":0})");
  set_extra_env("PS3_SHADER_CACHE=0");
  write_bytes(default_cache() / "a.bin", 10);
  EXPECT_EQ(mods::to_json(mods::shader_cache_info_now()).dump(), R"({"path":null,"bytes":0,"files":0})");
}

// A line holding a NUL, written into the settings file by hand, names no
// cache: the folder before the NUL is neither shown nor cleared.
TEST_F(ShaderCache, AnEntryHoldingANulNamesNoCache) {
  using namespace std::string_literals;
  const fs::path documents = sandbox.home() / "Documents";
  write_bytes(documents / "letter.txt", 10);
  write_bytes(default_cache() / "a.bin", 20);
  set_extra_env("PS3_SHADER_CACHE=" + documents.string() + "\0/shader-cache"s);

  // The text before the NUL names Documents, yet the default folder is reported: the whole line is
  // ignored, not cut at the NUL.
  EXPECT_EQ(mods::shader_cache_info_now().path, default_cache().string());
  const auto cleared = mods::shader_cache_clear(state);
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_EQ(cleared->path, default_cache().string());
  EXPECT_TRUE(fs::exists(documents / "letter.txt"));
  EXPECT_FALSE(fs::exists(default_cache()));
}

TEST_F(ShaderCache, ClearDeletesTheDefaultFolder) {
  write_bytes(default_cache() / "a.bin", 10);
  write_bytes(default_cache() / "sub/b.bin", 20);
  auto cleared = mods::shader_cache_clear(state);
  ASSERT_TRUE(cleared) << cleared.error();
  // A successful clear reports the folder as it is afterwards, with zero bytes and files.
  EXPECT_EQ(mods::to_json(*cleared).dump(), R"({"path":")" + default_cache().string() + R"(","bytes":0,"files":0})");
  EXPECT_FALSE(fs::exists(default_cache()));
  // Only the cache folder goes; its parent data root stays.
  EXPECT_TRUE(fs::exists(sandbox.data_root()));
}

TEST_F(ShaderCache, ClearDeletesAConfiguredFolderButNotWhatItLinksTo) {
  const fs::path cache = sandbox.root() / "cache";
  write_bytes(cache / "a.bin", 10);
  write_bytes(sandbox.root() / "kept/file", 5);
  fs::create_directory_symlink(sandbox.root() / "kept", cache / "link");
  set_extra_env("PS3_SHADER_CACHE=" + cache.string());
  // The link inside the configured cache is removed as a link, so kept/file must survive.
  auto cleared = mods::shader_cache_clear(state);
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_EQ(cleared->path, cache.string());
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_TRUE(fs::exists(sandbox.root() / "kept/file"));
}

TEST_F(ShaderCache, ClearWithNothingToDeleteSucceeds) {
  // Clearing a folder that does not exist counts as success.
  auto missing = mods::shader_cache_clear(state);
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(mods::to_json(*missing).dump(), R"({"path":")" + default_cache().string() + R"(","bytes":0,"files":0})");

  set_extra_env("PS3_SHADER_CACHE=0");
  write_bytes(default_cache() / "a.bin", 10);
  // With the cache switched off, the clear does nothing and reports a null path; the file in the
  // default folder is left alone.
  auto off = mods::shader_cache_clear(state);
  ASSERT_TRUE(off) << off.error();
  EXPECT_EQ(mods::to_json(*off).dump(), R"({"path":null,"bytes":0,"files":0})");
  EXPECT_TRUE(fs::exists(default_cache() / "a.bin"));
}

TEST_F(ShaderCache, ClearRefusedWhileTheGameRuns) {
  write_bytes(default_cache() / "a.bin", 10);
  // The first source of a running game: a pid recorded by the launcher's own start.
  state.game_pid.set(4242);
  EXPECT_EQ(mods::shader_cache_clear(state), std::unexpected(std::string(mods::game_running_error)));
  state.game_pid.set(std::nullopt);

  sandbox.set_env("FAKE_PGREP_RUNNING", "Quorvane2Recomp");  // started from elsewhere
  EXPECT_EQ(mods::shader_cache_clear(state), std::unexpected(std::string(mods::game_running_error)));
  EXPECT_TRUE(fs::exists(default_cache() / "a.bin"));

  sandbox.set_env("FAKE_PGREP_RUNNING", "Quorvane2Recomp2 quorvane2recomp");  // only the exact name counts
  EXPECT_TRUE(mods::shader_cache_clear(state));
  EXPECT_FALSE(fs::exists(default_cache()));
}

// A game start takes the same lock: it cannot slip in between the check and
// the end of the removal.
TEST_F(ShaderCache, ClearHoldsTheGameLockUntilTheRemovalEnds) {
  write_bytes(default_cache() / "a.bin", 10);
  const fs::path asked = sandbox.home() / "pgrep-asked";
  const fs::path release = sandbox.home() / "pgrep-release";
  // The fake pgrep marks that it was called, then waits for the release file, pausing the clear
  // inside its running-game check; exit 1 is pgrep's status for no match.
  sandbox.add_fake("pgrep", "touch '" + asked.string() + "'\nwhile [ ! -e '" + release.string() +
                                "' ]; do sleep 0.02; done\nexit 1");

  std::thread clear([&] { EXPECT_TRUE(mods::shader_cache_clear(state)); });
  const bool pgrep_asked = testkit::wait_until([&] { return fs::exists(asked); });
  bool cache_there_at_start = true;
  // This thread takes the game lock the way a game start would. It can only get it once the clear
  // has let go, so the cache must already be gone.
  std::thread start([&] {
    auto game = state.game_pid.lock();
    cache_there_at_start = fs::exists(default_cache());
  });
  // Releasing pgrep lets the clear go on to remove the folder.
  testkit::write_text(release, "");
  clear.join();
  start.join();
  EXPECT_TRUE(pgrep_asked);
  EXPECT_FALSE(cache_there_at_start);
}

TEST_F(ShaderCache, ClearRefusesDangerousFoldersAndDeletesNothing) {
  const fs::path data = sandbox.data_root();
  write_bytes(sandbox.home() / "Documents/letter.txt", 7);
  write_bytes(data / "launcher.json.keep", 1);
  write_bytes(data / "shader-cache/a.bin", 10);
  write_bytes(sandbox.root() / "beside-home.txt", 1);
  write_bytes(sandbox.root() / "relative-target/file", 1);
  fs::create_directory_symlink(sandbox.home(), sandbox.root() / "home-link");
  // A relative path to a real folder, so the only reason to refuse it is that it is relative.
  const fs::path relative = fs::relative(sandbox.root() / "relative-target", fs::current_path());
  ASSERT_TRUE(relative.is_relative());

  // A trailing slash, "..", the sandbox root that holds home, and a link to home all come down to
  // the home folder or above it.
  const struct {
    fs::path dir;
    std::string reason;
  } cases[] = {
      {relative, "PS3_SHADER_CACHE must name an absolute path"},
      {sandbox.home(), "it is the home folder or holds it"},
      {sandbox.home().string() + "/", "it is the home folder or holds it"},
      {sandbox.home() / "Documents/..", "it is the home folder or holds it"},
      {sandbox.root(), "it is the home folder or holds it"},
      {sandbox.root() / "home-link", "it is the home folder or holds it"},
      {data, "it is the launcher's data folder or holds it"},
      {data.parent_path(), "it is the launcher's data folder or holds it"},
  };
  // Every case must be refused, and afterwards the loop below checks that all five kept files are
  // still there.
  for (const auto& c : cases) {
    // The settings file stays in the data folder, so each case writes it afresh.
    set_extra_env("PS3_SHADER_CACHE=" + c.dir.string());
    // The message quotes the path as written, not as resolved.
    EXPECT_EQ(mods::shader_cache_clear(state),
              std::unexpected("refusing to delete " + c.dir.string() + ": " + c.reason));
  }
  for (const fs::path& kept :
       {sandbox.home() / "Documents/letter.txt", data / "launcher.json.keep", data / "shader-cache/a.bin",
        sandbox.root() / "beside-home.txt", sandbox.root() / "relative-target/file"}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
}

// Root may delete anything, so the clearing runs as nobody, the cache's owner.
TEST_F(ShaderCache, ClearReportsAFailedRemoval) {
  const fs::path cache = sandbox.root() / "cache";
  write_bytes(cache / "locked/file", 1);
  // The cache is handed to the unprivileged user so the clear can run as its owner.
  sandbox.give_to_unprivileged(cache);
  // 0555 on "locked" leaves its file undeletable by any user but root.
  fs::permissions(cache / "locked", fs::perms(0555));
  set_extra_env("PS3_SHADER_CACHE=" + cache.string());
  // The error is the cache's own path followed by the system's error text, even though the file
  // that could not go lies deeper.
  EXPECT_EQ(sandbox.unprivileged([&] {
    const auto cleared = mods::shader_cache_clear(state);
    return cleared ? std::string("cleared") : cleared.error();
  }),
            cache.string() + ": Permission denied");
  EXPECT_TRUE(fs::exists(cache / "locked/file"));
}

// These are plain paths with a made-up home and data folder, never touched on disk. "/", "//",
// "/./" and "/users/.." all come down to root. "/users" holds home and "/users/ana/Library" holds
// the data folder. "/users/anabel" only shares text with home and is allowed, so paths are
// compared element by element. Folders inside the data folder are allowed.
TEST(RemovalRefusal, NamesEveryFolderThatMustNotGo) {
  const fs::path home = "/users/ana";
  const fs::path data = "/users/ana/Library/Application Support/quorvane2-recomp";
  const struct {
    fs::path dir;
    std::optional<std::string> reason;
  } cases[] = {
      {"", "PS3_SHADER_CACHE must name an absolute path"},
      {".", "PS3_SHADER_CACHE must name an absolute path"},
      {"~", "PS3_SHADER_CACHE must name an absolute path"},
      {"~/cache", "PS3_SHADER_CACHE must name an absolute path"},
      {"cache", "PS3_SHADER_CACHE must name an absolute path"},
      {"/", "it is the root folder"},
      {"//", "it is the root folder"},
      {"/./", "it is the root folder"},
      {"/users/..", "it is the root folder"},
      {"/users", "it is the home folder or holds it"},
      {"/users/ana", "it is the home folder or holds it"},
      {"/users/ana/", "it is the home folder or holds it"},
      {"/users/ana/cache/..", "it is the home folder or holds it"},
      {data, "it is the launcher's data folder or holds it"},
      {data.string() + "/", "it is the launcher's data folder or holds it"},
      {"/users/ana/Library", "it is the launcher's data folder or holds it"},
      {data / "shader-cache", std::nullopt},
      {data / "other", std::nullopt},
      {"/users/ana/cache", std::nullopt},
      {"/users/anabel", std::nullopt},
      {"/tmp/cache", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto refusal = mods::removal_refusal(c.dir, home, data);
    // A refusal is always "refusing to delete ", the path as given, ": " and the reason.
    const auto expected =
        c.reason ? std::optional("refusing to delete " + c.dir.string() + ": " + *c.reason) : std::nullopt;
    EXPECT_EQ(refusal, expected) << c.dir;
  }
}

// 1000 levels on a 64 KiB stack: both the measuring and the removal must walk without recursing
// once per level.
TEST_F(ShaderCache, DeepTreeIsMeasuredAndRemovedOnASmallStack) {
  const fs::path root = sandbox.root() / "deep";
  deep_chain(root, 1000);
  core::DirUsage usage;
  std::expected<void, int> removed;
  on_small_stack([&] {
    usage = core::dir_usage(root);
    removed = platform::remove_tree(root);
  });
  EXPECT_EQ(usage.bytes, 3u);
  EXPECT_EQ(usage.files, 1u);
  EXPECT_TRUE(removed);
  EXPECT_FALSE(fs::exists(root));
}

// Every entry is reached from its open folder: naming each by its whole path
// made a deep cache cost the square of its depth. A link at the bottom is
// still measured and removed itself, never followed.
TEST_F(ShaderCache, DeepCacheIsMeasuredAndClearedWhole) {
  constexpr int depth = 1500;
  const fs::path cache = sandbox.root() / "deep-cache";
  const fs::path outside = sandbox.root() / "outside";
  write_bytes(outside / "kept", 100);
  deep_chain(cache, depth);
  {
    const int bottom = open_at_depth(cache, depth);
    ASSERT_GE(bottom, 0);
    // The link is made relative to the bottom folder's descriptor, like the chain itself, and
    // points outside the cache.
    const int linked = ::symlinkat(outside.c_str(), bottom, "link");
    ::close(bottom);
    ASSERT_EQ(linked, 0);
  }
  set_extra_env("PS3_SHADER_CACHE=" + cache.string());

  const ShaderCacheInfo info = mods::shader_cache_info_now();
  // 3 bytes from f plus the link's own size, the length of outside's path: the link is measured,
  // not followed.
  EXPECT_EQ(info.bytes, 3u + outside.string().size());
  EXPECT_EQ(info.files, 2u);

  const auto cleared = mods::shader_cache_clear(state);
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_EQ(cleared->path, cache.string());
  EXPECT_EQ(cleared->files, 0u);
  // symlink_status makes a leftover link in the cache's place count as still existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache)));
  EXPECT_TRUE(fs::exists(outside / "kept"));
}

// Past the system's path limit too (4,096 bytes here, 1,024 on macOS): the
// walk needs no entry's whole path, so every byte is counted and removed.
TEST_F(ShaderCache, CachePastThePathLimitIsMeasuredAndClearedWhole) {
  constexpr int depth = 3000;
  const fs::path cache = sandbox.root() / "deeper-cache";
  deep_chain(cache, depth);
  // Each level adds "/d", two bytes, so the bottom's full path is longer than PATH_MAX.
  ASSERT_GT(cache.string().size() + 2 * depth, std::size_t(PATH_MAX));
  set_extra_env("PS3_SHADER_CACHE=" + cache.string());

  const ShaderCacheInfo info = mods::shader_cache_info_now();
  EXPECT_EQ(info.bytes, 3u);
  EXPECT_EQ(info.files, 1u);

  const auto cleared = mods::shader_cache_clear(state);
  // A failed clear's message may quote an enormous path, so only its first 200 characters are
  // shown.
  EXPECT_TRUE(cleared) << cleared.error().substr(0, 200);
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache)));
  testkit::remove_deep_chain(cache, "d");  // what a failed clear left, too deep for the sandbox's removal
}

TEST_F(ShaderCache, RemovalOfOddEntries) {
  const fs::path root = sandbox.root() / "odd";
  fs::create_directories(root / "sub");
  // A FIFO, a link to /dev/zero, a dangling link and a folder whose name is not UTF-8 must all be
  // removed without being opened or followed.
  ASSERT_EQ(::mkfifo((root / "sub/fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", root / "zero");
  fs::create_symlink(sandbox.root() / "missing", root / "dangling");
  fs::create_directories(root / ("not utf8 \xFF"));
  EXPECT_TRUE(platform::remove_tree(root));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));

  write_bytes(sandbox.root() / "target/file", 1);
  fs::create_directory_symlink(sandbox.root() / "target", sandbox.root() / "link");
  EXPECT_TRUE(platform::remove_tree(sandbox.root() / "link"));  // the link goes, not what it points to
  EXPECT_TRUE(fs::exists(sandbox.root() / "target/file"));

  // The failure is the errno value: ENOTDIR for a plain file, ENOENT for a missing path.
  EXPECT_EQ(platform::remove_tree(sandbox.root() / "target/file"), std::unexpected(ENOTDIR));
  EXPECT_EQ(platform::remove_tree(sandbox.root() / "missing"), std::unexpected(ENOENT));
}

}  // namespace
