/*
 * Implements the shared test kit: a temporary folder removed with its contents, scoped environment
 * variables, and a Sandbox that copies the source tree's fake scripts into fakes/, puts that
 * folder first on PATH and points HOME at home/. Sandbox owns its ScopedEnv objects in a vector
 * and puts the saved program table back when it is destroyed. unprivileged forks a child. When
 * running as root, the child drops to nobody and nogroup, and the parent reads the child's answer
 * through a pipe before reaping it. The remaining functions help tests with processes and files:
 * they run a program with captured output, find and kill processes through /proc, poll a condition
 * and split a fake's log into calls.
 */
#include "testkit.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_os.h"

namespace testkit {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder with owner-only access,
  // so the buffer then holds the folder's path.
  std::string pattern = (fs::temp_directory_path() / "q2-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = fs::path(pattern);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped so nothing outside the temporary folder gets wider permissions; the owner
    // rights added to folders let remove_all enter and empty read-only ones.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // Errors go into ec instead of throwing, because an exception escaping a destructor would end
  // the test program.
  fs::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
  // m_old stays empty when the variable was unset, so the destructor unsets it again instead of
  // setting it to an empty string.
  if (const char* old = ::getenv(m_name.c_str())) m_old = old;
  if (value) {
    ::setenv(m_name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(m_name.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (m_old) {
    ::setenv(m_name.c_str(), m_old->c_str(), 1);
  } else {
    ::unsetenv(m_name.c_str());
  }
}

fs::path fakes_source_dir() { return Q2_FAKES_SOURCE_DIR; }

// The program table is saved before anything else changes, so the destructor restores the table
// the test started with.
Sandbox::Sandbox() : m_saved_programs(platform::programs()) {
  fs::create_directories(home());
  fs::create_directories(fakes());
  for (const auto& entry : fs::directory_iterator(fakes_source_dir())) {
    if (!entry.is_regular_file()) continue;
    fs::path target = fakes() / entry.path().filename();
    fs::copy_file(entry.path(), target);
    // The copy gets these permissions in place of the source's, so each fake runs for its owner
    // whatever mode it has in the source tree.
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  const char* path = ::getenv("PATH");
  set_env("HOME", home().string());
  // When PATH is unset, /usr/bin and /bin follow the fakes so ordinary system programs are still
  // found.
  set_env("PATH", fakes().string() + ":" + (path ? path : "/usr/bin:/bin"));
}

Sandbox::~Sandbox() {
  platform::set_programs(m_saved_programs);
  // Restore in reverse order so a variable set twice ends at its first old value.
  while (!m_env.empty()) m_env.pop_back();
}

fs::path Sandbox::data_root() const { return home() / "Library/Application Support/quorvane2-recomp"; }

fs::path Sandbox::add_fake(std::string_view name, std::string_view body) {
  fs::path target = fakes() / fs::path(name);
  write_text(target, "#!/bin/sh\n" + std::string(body) + "\n");
  // Only the owner may run a new fake; unprivileged widens this to group and others before its
  // child runs.
  fs::permissions(target, fs::perms::owner_all);
  return target;
}

void Sandbox::remove_fake(std::string_view name) { fs::remove(fakes() / fs::path(name)); }

fs::path Sandbox::fake_log(std::string_view name) const { return home() / ("fake-" + std::string(name) + ".log"); }

void Sandbox::set_env(std::string name, std::optional<std::string> value) {
  m_env.push_back(std::make_unique<ScopedEnv>(std::move(name), std::move(value)));
}

platform::Programs Sandbox::fake_programs() const { return platform::programs_in(fakes()); }

namespace {

// Far beyond what any program a test runs writes.
constexpr std::size_t run_output_max_bytes = 256 * 1024 * 1024;

// The ids to drop to as root; none for anyone else.
std::optional<std::pair<uid_t, gid_t>> unprivileged_ids() {
  // Only root has ids to drop to; any other user is already bound by file permissions.
  if (::geteuid() != 0) return std::nullopt;
  const passwd* user = ::getpwnam("nobody");
  const group* group = ::getgrnam("nogroup");
  if (user == nullptr || group == nullptr) throw std::runtime_error("no user nobody or group nogroup to drop to");
  return std::pair(user->pw_uid, group->gr_gid);
}

// In the forked child: drops privileges, runs `fn` and writes its answer. Never returns.
[[noreturn]] void run_child(const std::function<std::string()>& fn, std::optional<std::pair<uid_t, gid_t>> ids,
                            int out) {
  // As root, setgid and setuid set the real, effective and saved ids alike.
  if (ids && (::setgroups(0, nullptr) != 0 || ::setgid(ids->second) != 0 || ::setuid(ids->first) != 0)) {
    ::_exit(120);
  }
  // The child's exit codes 120, 121 and 122 match the message the parent prints when the child
  // fails.
  std::string answer;
  try {
    answer = fn();
  } catch (...) {
    ::_exit(121);
  }
  // A write may be partial, so the loop resumes from done and retries on EINTR; a zero or failed
  // write ends the child with 122.
  for (std::size_t done = 0; done < answer.size();) {
    ssize_t n = ::write(out, answer.data() + done, answer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(122);
    done += static_cast<std::size_t>(n);
  }
  ::_exit(0);
}

}  // namespace

std::string Sandbox::unprivileged(const std::function<std::string()>& fn) {
  const auto ids = unprivileged_ids();
  constexpr auto enter = fs::perms::group_exec | fs::perms::others_exec;
  constexpr auto runnable = fs::perms::group_read | fs::perms::others_read | enter;
  // Group and others get only search rights on the root, enough to reach entries by name but not
  // to list them.
  fs::permissions(root(), enter, fs::perm_options::add);
  fs::permissions(fakes(), runnable, fs::perm_options::add);
  for (const auto& entry : fs::directory_iterator(fakes())) {
    if (entry.is_regular_file()) fs::permissions(entry.path(), runnable, fs::perm_options::add);
  }
  int pipe[2];
  // Close-on-exec keeps the write end from leaking into programs started elsewhere, which would
  // hold off the end of file the parent reads until.
  if (platform::os::cloexec_pipe(pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(pipe[0]);
    // run_child never returns, so the child never reaches the parent's code below.
    run_child(fn, ids, pipe[1]);
  }
  ::close(pipe[1]);
  std::string answer;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe[0]);
  // The pipe is drained before waiting, so a child writing more than the pipe holds is not left
  // blocked while the parent waits for it.
  const int code = platform::wait_exit(pid);
  EXPECT_EQ(code, 0) << "the unprivileged child failed (120: dropping privileges, 121: an exception, 122: writing)";
  return answer;
}

void Sandbox::give_to_unprivileged(const fs::path& path) {
  const auto ids = unprivileged_ids();
  if (!ids) return;
  auto give = [&](const fs::path& entry) {
    // lchown changes a link itself, not its target, so links below path are not followed.
    if (::lchown(entry.c_str(), ids->first, ids->second) != 0)
      throw std::runtime_error("lchown failed: " + entry.string());
  };
  give(path);
  for (const auto& entry : fs::recursive_directory_iterator(path)) give(entry.path());
}

RunResult run(std::vector<std::string> argv, std::vector<std::pair<std::string, std::optional<std::string>>> env,
              std::optional<fs::path> cwd) {
  RunResult result;
  // An empty argv gives code -1 with both streams empty.
  if (argv.empty()) return result;
  platform::Command command(argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()));
  command.env = std::move(env);
  command.cwd = std::move(cwd);
  command.out = platform::Output::pipe();
  command.err = platform::Output::pipe();
  auto captured = platform::run_capture(std::move(command), run_output_max_bytes);
  if (!captured) {
    // When the program cannot start, code stays -1 and err holds the reason.
    result.err = captured.error().text;
    return result;
  }
  result.code = captured->code;
  result.out = std::move(captured->out);
  result.err = std::move(captured->err);
  return result;
}

std::string read_text(const fs::path& path) {
  auto bytes = platform::read_file(path);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().text);
  // On a read failure the test is marked failed and "" is returned, so the caller can go on.
  return bytes.value_or("");
}

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // close flushes the stream, so good() also reports a failure while flushing.
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // An unreadable stat file means there is no such process.
  if (!std::getline(stat, line)) return true;
  // The state follows the name, which is in parentheses and may hold any character.
  auto close = line.rfind(')');
  // For "123 (a) b) S 1", rfind finds the last ')' and the state sits two characters past it, here
  // S; only Z counts as gone.
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

std::vector<pid_t> processes_naming(std::string_view text) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries are processes; entries such as "self" are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and the read, which then reads nothing.
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    const std::string line{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
    const pid_t pid = std::stoi(name);
    // process_gone leaves out zombies and processes that ended after their command line was read.
    if (line.find(text) != std::string::npos && !process_gone(pid)) found.push_back(pid);
  }
  return found;
}

void kill_processes_naming(std::string_view text) {
  // A process that ends before kill reaches it makes kill fail, and that failure is ignored.
  for (pid_t pid : processes_naming(text)) ::kill(pid, SIGKILL);
}

bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    // ready is asked at least once, even with a zero timeout; the deadline is checked only after a
    // false answer.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<std::vector<std::string>> read_calls(const fs::path& log) {
  std::vector<std::vector<std::string>> calls;
  auto bytes = platform::read_file(log);
  // A missing or unreadable log means no calls.
  if (!bytes) return calls;
  std::istringstream lines(*bytes);
  std::vector<std::string> call;
  // Lines after the last "--end--" are an unfinished call and are dropped: "a\nb\n--end--\nc\n"
  // gives one call, {a, b}.
  for (std::string line; std::getline(lines, line);) {
    if (line == "--end--") {
      calls.push_back(std::move(call));
      call.clear();
    } else {
      call.push_back(line);
    }
  }
  return calls;
}

}  // namespace testkit
