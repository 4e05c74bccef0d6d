/*
 * Turns each saves command's arguments into a call of the saves operations, and that call's result
 * into the reply. Each handler reads its arguments first and returns early through Q2_TRY on the
 * first one that fails. It then runs the operation inside with_saves, which hands it a SaveContext
 * carrying the locations and the current time. backup_reply and report_reply turn an operation's
 * error into the command's error and its value into JSON, and commands() lists every handler as a
 * row run as a task.
 */
#include "saves/commands.h"

#include "core/app.h"
#include "platform/utf8.h"
#include "saves/archive.h"
#include "saves/backup.h"
#include "saves/exchange.h"
#include "saves/guard.h"
#include "saves/overview.h"
#include "saves/report.h"
#include "saves/restore.h"
#include "saves/slots.h"
#include "platform/try.h"

namespace saves {
namespace {

using core::Args;
using core::Result;

// Only texts that parse_side accepts pass. Any other value is answered with an argument error
// naming both sides, and an error from args.text itself comes back first.
std::expected<Side, std::string> side_arg(const Args& args) {
  Q2_TRY(auto text, args.text("side"));
  if (auto side = parse_side(text)) return *side;
  return std::unexpected(args.error("side", "expected \"port\" or \"rpcs3\""));
}

// A backup that had nothing to copy replies JSON null rather than an error, so the caller can tell
// "nothing saved" apart from a failure.
Result backup_reply(const std::expected<std::optional<BackupMeta>, std::string>& made) {
  if (!made) return std::unexpected(made.error());
  return *made ? to_json(**made) : platform::Json(nullptr);
}

Result saves_backup(const Args& args, core::App& app) {
  Q2_TRY(auto side, side_arg(args));
  Q2_TRY(auto user, args.text("user"));
  Q2_TRY(auto slot, args.optional_text("slot"));

  return backup_reply(with_saves(app.state, [&](const SaveContext& context) {
    std::optional<std::vector<std::string>> slots;
    // With a slot, only that slot is backed up and the trophies are left out. Without one, slots
    // stays nullopt, which asks for every slot of the side and user, and !slots asks for the
    // trophy folder too.
    if (slot) slots = std::vector<std::string>{*slot};
    return create_backup(context.locations, side, user, slots, !slots, "manual", context.now);
  }));
}

// The id passes unchanged to delete_backup, and success replies with no value.
Result saves_delete_backup(const Args& args, core::App& app) {
  Q2_TRY(auto id, args.text("id"));
  return core::none(
      with_saves(app.state, [&](const SaveContext& context) { return delete_backup(context.locations, id); }));
}

Result saves_delete_slot(const Args& args, core::App& app) {
  Q2_TRY(auto side, side_arg(args));
  Q2_TRY(auto user, args.text("user"));
  Q2_TRY(auto slot, args.text("slot"));

  // The reply is the "before-delete" backup made of the slot, so its id can later be given to
  // saves_restore to bring the slot back.
  auto deleted = with_saves(app.state, [&](const SaveContext& context) {
    return delete_slot(context.locations, side, user, slot, context.now);
  });
  if (!deleted) return std::unexpected(deleted.error());
  return to_json(*deleted);
}

Result report_reply(const std::expected<Report, std::string>& report) {
  if (!report) return std::unexpected(report.error());
  return to_json(*report);
}

Result saves_restore(const Args& args, core::App& app) {
  Q2_TRY(auto id, args.text("id"));
  Q2_TRY(auto slot, args.optional_text("slot"));
  return report_reply(with_saves(
      app.state, [&](const SaveContext& context) { return restore_backup(context.locations, id, slot, context.now); }));
}

// Arguments are read by name, so reading order does not matter, but export_to_rpcs3 takes slot
// before user while import_from_rpcs3 takes user before slot.
Result saves_export_rpcs3(const Args& args, core::App& app) {
  Q2_TRY(auto slot, args.text("slot"));
  Q2_TRY(auto user, args.text("user"));
  return report_reply(with_saves(app.state, [&](const SaveContext& context) {
    return export_to_rpcs3(context.locations, slot, user, context.now);
  }));
}

Result saves_import_rpcs3(const Args& args, core::App& app) {
  Q2_TRY(auto user, args.text("user"));
  Q2_TRY(auto slot, args.text("slot"));
  return report_reply(with_saves(app.state, [&](const SaveContext& context) {
    return import_from_rpcs3(context.locations, user, slot, context.now);
  }));
}

// export_path turns the chosen destination into the file to write. When it has none, the command
// answers "no file chosen" before any save is touched; on success the reply is the written file's
// path as text.
Result saves_export_zip(const Args& args, core::App& app) {
  Q2_TRY(auto slots, args.optional_text_list("slots"));
  Q2_TRY(auto dest, args.path("dest"));
  auto path = export_path(dest);
  if (!path) return std::unexpected(std::string("no file chosen"));
  auto exported = with_saves(
      app.state, [&](const SaveContext& context) { return export_zip(context.locations, slots, *path, context.now); });
  if (!exported) return std::unexpected(exported.error());
  return platform::path_text(*path);
}

Result saves_import_zip(const Args& args, core::App& app) {
  Q2_TRY(auto path, args.path("path"));
  return report_reply(with_saves(app.state, [&](const SaveContext& context) {
    // The path is trimmed with platform::trim before import_zip sees it.
    return import_zip(context.locations, std::string(platform::trim(path)), context.now);
  }));
}

}  // namespace

// Every row runs as a task. saves_overview takes no arguments and reads app.state directly,
// outside with_saves.
std::vector<core::Command> commands() {
  using core::Runs;
  return {
      {"saves_overview", Runs::task, [](const Args&, core::App& app) -> Result { return saves_overview(app.state); }},
      {"saves_backup", Runs::task, saves_backup},
      {"saves_delete_backup", Runs::task, saves_delete_backup},
      {"saves_delete_slot", Runs::task, saves_delete_slot},
      {"saves_restore", Runs::task, saves_restore},
      {"saves_export_rpcs3", Runs::task, saves_export_rpcs3},
      {"saves_import_rpcs3", Runs::task, saves_import_rpcs3},
      {"saves_export_zip", Runs::task, saves_export_zip},
      {"saves_import_zip", Runs::task, saves_import_zip},
  };
}

}  // namespace saves
