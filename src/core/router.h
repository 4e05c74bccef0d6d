#pragma once

#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "platform/json.h"

namespace core {

struct Settings;

/// How a command runs: on the main thread inside the router call, as a task on
/// the run time's workers, or as a task whose body the router hands to the
/// blocking pool and waits for there.
enum class Runs { main, task, task_pool };

/// A command's answer: its JSON value (null for "nothing") or one plain-text message.
using Result = std::expected<platform::Json, std::string>;

/// Where the router sends a call's answer. The shell delivers it to the page on
/// the main thread, in order with the events emitted after it.
using Reply = std::function<void(Result)>;

/// The argument object of one call, decoded by key. Every getter fails with the
/// shell's argument error, which names the command and the key.
class Args {
 public:
  Args(std::string_view command, const platform::Json& object) : m_command(command), m_object(object) {}

  std::expected<std::string, std::string> text(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
  /// A text that names a file or folder: every such argument is read here, so
  /// one holding a NUL byte is refused as `path_arg` refuses it.
  std::expected<std::string, std::string> path(std::string_view key) const;
  std::expected<bool, std::string> boolean(std::string_view key) const;
  std::expected<std::optional<bool>, std::string> optional_boolean(std::string_view key) const;
  std::expected<std::optional<std::uint64_t>, std::string> optional_u64(std::string_view key) const;
  std::expected<std::vector<std::string>, std::string> text_list(std::string_view key) const;
  std::expected<std::optional<std::vector<std::string>>, std::string> optional_text_list(std::string_view key) const;
  /// The settings record; its paths (`path_members`) pass `path_arg` too.
  std::expected<Settings, std::string> settings(std::string_view key) const;
  /// The raw value under the key, for records a module decodes itself (null when absent).
  const platform::Json& raw(std::string_view key) const;

  /// The argument error for `key`, with the decoder's reason.
  std::string error(std::string_view key, std::string_view reason) const;

 private:
  std::string_view m_command;
  const platform::Json& m_object;
};

/// One row of the command table.
struct Command {
  std::string_view name;
  Runs runs;
  /// Decodes the arguments and runs the body (on the thread `runs` says).
  std::function<Result(const Args&, App&)> run;
};

/// The text the shell answers for a name that is in no table.
std::string unknown_command_error(std::string_view name);

/// The one answer to a command that threw instead of answering, on whatever
/// thread it ran: "command `NAME` failed unexpectedly: " and what it threw
/// ("out of memory" for std::bad_alloc, "unknown exception" for a non-standard one).
std::string unforeseen_error(std::string_view command, std::exception_ptr thrown);

/// Routes one call from the page. Main thread only; never waits for a task.
/// Answers false (and sends no reply) when no command has exactly this name.
bool route(const std::vector<Command>& table, App& app, std::string_view name, const platform::Json& args, Reply reply);

/// Turns a body's `expected<void, E>` into the null reply.
template <class E>
Result none(const std::expected<void, E>& outcome) {
  if (!outcome) return std::unexpected(std::string(outcome.error()));
  return platform::Json(nullptr);
}

}  // namespace core
