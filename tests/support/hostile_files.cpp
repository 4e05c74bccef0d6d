/*
 * Builds and removes folder chains deeper than the system's path limit, runs code on a thread with
 * a chosen stack size, makes FIFOs, and puts a time bound on work that may block on one.
 * make_deep_chain and remove_deep_chain hold one folder descriptor at a time and open each next
 * level relative to it, so no full path is ever formed. remove_deep_chain first walks down as far
 * as the name reaches, then climbs back through ".." and removes the files and the emptied child
 * at each level. within_a_minute waits on a promise that the work's thread sets. Once a minute has
 * passed, it opens each FIFO for writing until that promise is ready.
 */
#include "hostile_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace testkit {
namespace {

// O_DIRECTORY and O_NOFOLLOW make each open fail on a file or a symbolic link, so every step of a
// chain is a real folder.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Unlinks every entry of the open folder that is not a folder itself.
void remove_files(int folder) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
  // listed and the caller's folder stays open for fstatat and unlinkat.
  const int listing = ::dup(folder);
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  std::vector<std::string> files;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    // Names are collected first and unlinked only after closedir, so the listing is not changed
    // while it is read; "." and ".." are folders and are skipped.
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
      files.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  for (const std::string& file : files) ::unlinkat(folder, file.c_str(), 0);
}

}  // namespace

void make_deep_chain(const std::filesystem::path& root, std::string_view name, std::size_t depth,
                     std::string_view file) {
  const std::string child(name);
  int folder = ::open(root.c_str(), folder_flags);
  ASSERT_GE(folder, 0) << root;
  for (std::size_t level = 0; level < depth; ++level) {
    // An existing folder counts as made, so a chain can be built over or beyond an earlier one.
    const bool made = ::mkdirat(folder, child.c_str(), 0755) == 0 || errno == EEXIST;
    const int next = made ? ::openat(folder, child.c_str(), folder_flags) : -1;
    ::close(folder);
    ASSERT_GE(next, 0) << "level " << level;
    folder = next;
  }
  if (!file.empty()) {
    const int fd = ::openat(folder, std::string(file).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
  }
  ::close(folder);
}

void remove_deep_chain(const std::filesystem::path& root, std::string_view name) {
  const std::string child(name);
  int folder = ::open(root.c_str(), folder_flags);
  if (folder < 0) return;
  std::size_t depth = 0;
  // Counts the levels that exist below root; with depth 0 nothing is removed.
  for (int next; (next = ::openat(folder, child.c_str(), folder_flags)) >= 0; ++depth) {
    ::close(folder);
    folder = next;
  }
  for (; depth > 0; --depth) {
    remove_files(folder);
    // Climbing through ".." keeps each step relative, so a chain past the path limit can still be
    // removed; the child just left is then empty and is removed from its parent.
    const int parent = ::openat(folder, "..", folder_flags);
    ::close(folder);
    if (parent < 0) return;
    folder = parent;
    ::unlinkat(folder, child.c_str(), AT_REMOVEDIR);
  }
  ::close(folder);
}

void run_on_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, stack_bytes), 0);
  pthread_t thread;
  auto start = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // work is passed by address; the join below waits for the thread to finish, so the reference
  // stays valid while the thread uses it.
  const int made = ::pthread_create(&thread, &attr, start, const_cast<std::function<void()>*>(&work));
  ::pthread_attr_destroy(&attr);
  ASSERT_EQ(made, 0);
  ::pthread_join(thread, nullptr);
}

void make_fifo(const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }

void within_a_minute(const std::function<void()>& work, const std::vector<std::filesystem::path>& fifos) {
  std::promise<void> done;
  auto ended = done.get_future();
  std::thread thread([&] {
    work();
    done.set_value();
  });
  if (ended.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    ADD_FAILURE() << "the work waited on a FIFO";
    // A second minute is allowed for the FIFO openings to release the work before the program is
    // stopped.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (ended.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      for (const auto& fifo : fifos) {
        // A non-blocking open of a FIFO's write end succeeds only while a reader has it open;
        // closing it at once gives that reader end of file.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
      // Work that never ends (reading a device, say) ends the test program.
      if (std::chrono::steady_clock::now() > give_up) {
        std::fprintf(stderr, "the work does not end: stopping the tests\n");
        std::abort();
      }
    }
  }
  thread.join();
}

}  // namespace testkit
