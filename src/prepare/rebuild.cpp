/*
 * Turns the page's rebuild request into a rebuild.py command line and runs it as a watched child.
 * rebuild_request_from_json decodes the four required fields, and rebuild_command builds the
 * argument list and environment. start_rebuild checks the update flags and the rebuild_pid slot
 * before handing the command to start_with_events. cancel_rebuild kills the process group recorded
 * in rebuild_pid under the same lock.
 */
#include "prepare/rebuild.h"

#include <fmt/format.h>

#include <utility>

#include "core/app_state.h"
#include "core/path_arg.h"
#include "core/shell.h"
#include "core/watched_child.h"
#include "platform/try.h"
#include "prepare/child_events.h"
#include "tools/tools.h"

namespace prepare {
namespace {

// Output goes out as rebuild_line and the end as rebuild_exit, with standard error lines marked
// "LOG ".
constexpr ChildEvents rebuild_events{core::events::rebuild_line, core::events::rebuild_exit, "LOG "};

// Looks up one key and decodes it, prefixing any decode error with the key, e.g. "force: " and
// then as_bool's text; a missing key gives "missing field `force`".
template <class T, class Decode>
std::expected<T, std::string> field(const platform::Json& object, const char* key, Decode decode) {
  auto found = object.find(key);
  if (found == object.end()) return std::unexpected(fmt::format("missing field `{}`", key));
  auto value = decode(*found);
  if (!value) return std::unexpected(fmt::format("{}: {}", key, value.error()));
  return std::move(*value);
}

}  // namespace

std::expected<RebuildRequest, std::string> rebuild_request_from_json(const platform::Json& value) {
  if (!value.is_object()) return std::unexpected(std::string("expected an object"));
  RebuildRequest request;
  Q2_TRY(request.games, field<std::vector<std::string>>(value, "games", core::as_path_list));
  Q2_TRY(request.out, field<std::string>(value, "out", core::as_path));
  Q2_TRY(request.dry_run, field<bool>(value, "dryRun", platform::as_bool));
  Q2_TRY(request.force, field<bool>(value, "force", platform::as_bool));
  return request;
}

platform::Command rebuild_command(const std::filesystem::path& python, const std::filesystem::path& script,
                                  const RebuildRequest& request) {
  // Paths go in absolute, so that none can be read as an option.
  std::vector<std::string> args{"-u", platform::path_operand(script)};
  // Each copy becomes its own --game pair, keeping the request's order.
  for (const auto& game : request.games) {
    args.push_back("--game");
    args.push_back(platform::path_operand(game));
  }
  // An empty out leaves --out off entirely, so the script picks the folder.
  if (!request.out.empty()) {
    args.push_back("--out");
    args.push_back(platform::path_operand(request.out));
  }
  if (request.dry_run) args.push_back("--dry-run");
  if (request.force) args.push_back("--force");
  // --nice 10 is passed on every run, whatever the request.
  args.push_back("--nice");
  args.push_back("10");

  platform::Command command(python.string(), std::move(args));
  // The same PATH the prerequisite check runs rebuild.py with.
  command.set_env("PATH", tools::tool_path());
  command.out = platform::Output::pipe();
  command.err = platform::Output::pipe();
  // A group of its own lets cancel_rebuild's kill_tree end the script together with every process
  // it started.
  command.new_process_group = true;
  return command;
}

std::expected<void, std::string> start_rebuild(core::App& app, const RebuildRequest& request) {
  // One lock at a time: updating, then installed_update, then rebuild_pid.
  if (app.state.updating.get()) return std::unexpected(std::string("the app is updating: wait for it to finish"));
  // Each flag is read with its own get() before rebuild_pid is locked, so no two of these locks
  // are held at once.
  if (app.state.installed_update.get()) {
    return std::unexpected(std::string("the app was updated: restart it first (Updates > Restart to finish)"));
  }

  // Held from the test until the id is stored, so two rebuilds never both start.
  auto rebuild = app.state.rebuild_pid.lock();
  if (rebuild->has_value()) return std::unexpected(std::string("a rebuild is already running"));
  // The script and Python are looked up while the lock is held; a failure here returns before
  // anything is stored, leaving rebuild_pid empty.
  auto script = tools::rebuild_script_in(app.shell.resource_dir());
  if (!script) return std::unexpected(std::string("rebuild.py not found (set QUORVANE2_REPO to the repository)"));
  auto python = tools::find_python();
  if (!python) return std::unexpected(std::string("Python 3 not found (install the Xcode Command Line Tools)"));
  // Resets rebuild_pid to none; start_with_events receives it together with the locked slot.
  auto clear = [&state = app.state] { state.rebuild_pid.set(std::nullopt); };
  return start_with_events(app, *rebuild, clear, rebuild_command(*python, *script, request), rebuild_events);
}

void cancel_rebuild(core::App& app) {
  auto rebuild = app.state.rebuild_pid.lock();
  // kill_tree gets the stored id while the lock is held, so the id cannot be cleared or replaced
  // in between.
  if (rebuild->has_value()) core::kill_tree(**rebuild);
}

}  // namespace prepare
