/*
 * Dispatches page calls. route finds the row by exact name, then either runs it on the main thread
 * or queues a copy as a task, whose body run_and_reply may hand to the blocking pool. Args decodes
 * the call's JSON object by key, turning absent, null or malformed values into errors that name
 * the command and the key. An exception from decoding, the body, queueing or replying is caught
 * and answered through reply_unforeseen, so a call that throws is still answered.
 */
#include "core/router.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/path_arg.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "platform/try.h"

namespace core {
namespace {

// A static null that raw can return by reference when the object or key is absent, so callers
// never hold a dangling reference.
const platform::Json null_value = nullptr;

// Sends the failure of a body that threw, and logs it: every call gets a reply.
void reply_unforeseen(std::string_view command, std::exception_ptr thrown, const Reply& reply) {
  std::string text = unforeseen_error(command, std::move(thrown));
  std::fputs(fmt::format("[launcher] {}\n", text).c_str(), stderr);
  reply(std::unexpected(std::move(text)));
}

// Runs the row's decoder and body (a pool row's on the blocking pool) and sends
// what it answers, or what it threw.
void run_and_reply(const Command& row, App& app, const platform::Json& args, const Reply& reply) {
  // Optional because Result has no empty state; it holds a value whenever the try block ends
  // without throwing.
  std::optional<Result> result;
  try {
    auto body = [&] { result = row.run(Args(row.name, args), app); };
    // run_blocking waits for the pool job and rethrows what it threw, so this one catch covers
    // both paths.
    if (row.runs == Runs::task_pool) app.runtime.run_blocking(body);
    else body();
  } catch (...) {
    reply_unforeseen(row.name, std::current_exception(), reply);
    return;
  }
  reply(std::move(*result));
}

// Decodes an optional argument: absent or null is none, anything else must decode.
template <class T, class Decode>
std::expected<std::optional<T>, std::string> optional_of(const Args& args, const platform::Json& value,
                                                         std::string_view key, Decode decode) {
  // raw answers the shared null for a missing key, so an absent key and an explicit null both give
  // an empty optional.
  if (value.is_null()) return std::optional<T>();
  auto decoded = decode(value);
  if (!decoded) return std::unexpected(args.error(key, decoded.error()));
  return std::optional<T>(std::move(*decoded));
}

}  // namespace

const platform::Json& Args::raw(std::string_view key) const {
  // A non-object argument, such as an array, reads as if every key were absent.
  if (!m_object.is_object()) return null_value;
  auto it = m_object.find(key);
  return it == m_object.end() ? null_value : *it;
}

std::string Args::error(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid argument `{}` for command `{}`: {}", key, m_command, reason);
}

namespace {

// Decodes a required argument: absent is an error, anything present must decode.
template <class Decode>
auto required_of(const Args& args, const platform::Json& object, std::string_view key, Decode decode)
    -> std::expected<typename decltype(decode(object))::value_type, std::string> {
  // Checked on the object itself, since raw cannot tell a missing key from one set to null; a
  // present null goes on to the decoder.
  if (!object.is_object() || !object.contains(key)) return std::unexpected(args.error(key, "missing required key"));
  auto decoded = decode(args.raw(key));
  if (!decoded) return std::unexpected(args.error(key, decoded.error()));
  return std::move(*decoded);
}

}  // namespace

std::expected<std::string, std::string> Args::text(std::string_view key) const {
  return required_of(*this, m_object, key, platform::as_text);
}

std::expected<std::optional<std::string>, std::string> Args::optional_text(std::string_view key) const {
  return optional_of<std::string>(*this, raw(key), key, platform::as_text);
}

std::expected<std::string, std::string> Args::path(std::string_view key) const {
  Q2_TRY(auto text, this->text(key));
  return path_arg(std::move(text));
}

std::expected<bool, std::string> Args::boolean(std::string_view key) const {
  return required_of(*this, m_object, key, platform::as_bool);
}

std::expected<std::optional<bool>, std::string> Args::optional_boolean(std::string_view key) const {
  return optional_of<bool>(*this, raw(key), key, platform::as_bool);
}

std::expected<std::optional<std::uint64_t>, std::string> Args::optional_u64(std::string_view key) const {
  return optional_of<std::uint64_t>(*this, raw(key), key, platform::as_u64);
}

std::expected<std::vector<std::string>, std::string> Args::text_list(std::string_view key) const {
  return required_of(*this, m_object, key, platform::as_text_list);
}

std::expected<std::optional<std::vector<std::string>>, std::string> Args::optional_text_list(
    std::string_view key) const {
  return optional_of<std::vector<std::string>>(*this, raw(key), key, platform::as_text_list);
}

std::expected<Settings, std::string> Args::settings(std::string_view key) const {
  Q2_TRY(auto settings, required_of(*this, m_object, key, settings_from_json));
  // Checked after the whole record decodes; the first refusing member names itself, giving a
  // reason such as "member: text: not a path this app opens".
  for (const auto& [member, path] : path_members(settings)) {
    if (auto refused = path_arg(std::string(path)); !refused) {
      return std::unexpected(error(key, fmt::format("{}: {}", member, refused.error())));
    }
  }
  return settings;
}

std::string unknown_command_error(std::string_view name) { return fmt::format("command {} not found", name); }

std::string unforeseen_error(std::string_view command, std::exception_ptr thrown) {
  std::string what = "unknown exception";
  // Rethrowing is the only way to look inside an exception_ptr; bad_alloc is caught before
  // std::exception, from which it derives.
  try {
    std::rethrow_exception(std::move(thrown));
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  return fmt::format("command `{}` failed unexpectedly: {}", command, what);
}

bool route(const std::vector<Command>& table, App& app, std::string_view name, const platform::Json& args,
           Reply reply) {
  const Command* row = nullptr;
  for (const Command& candidate : table) {
    if (candidate.name == name) {
      row = &candidate;
      break;
    }
  }
  // With no match nothing is sent and false is answered, which leaves the answer to the caller.
  if (!row) return false;

  // What throws past the body (sending its answer, queueing its task) is answered the same way.
  try {
    // Main rows run and reply before route returns; the others are queued, and route returns true
    // at once.
    if (row->runs == Runs::main) {
      run_and_reply(*row, app, args, reply);
    } else {
      // Task rows own copies of everything they use: the router returns at once.
      app.runtime.spawn([row = *row, &app, args, reply] { run_and_reply(row, app, args, reply); });
    }
  } catch (...) {
    // Catches what a main row's reply or the task queueing throws; a task body's own failure is
    // caught in run_and_reply on the worker.
    reply_unforeseen(row->name, std::current_exception(), reply);
  }
  return true;
}

}  // namespace core
