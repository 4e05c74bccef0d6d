#include "saves/commands.h"

#include "core/app.h"
#include "saves/backup.h"
#include "saves/guard.h"
#include "saves/overview.h"
#include "saves/slots.h"

namespace saves {
namespace {

using core::Args;
using core::Result;

std::expected<Side, std::string> side_arg(const Args& args) {
  auto text = args.text("side");
  if (!text) return std::unexpected(text.error());
  if (auto side = parse_side(*text)) return *side;
  return std::unexpected(args.error("side", "expected \"port\" or \"rpcs3\""));
}

Result backup_reply(const std::expected<std::optional<BackupMeta>, std::string>& made) {
  if (!made) return std::unexpected(made.error());
  return *made ? to_json(**made) : platform::Json(nullptr);
}

Result saves_backup(const Args& args, core::App& app) {
  auto side = side_arg(args);
  if (!side) return std::unexpected(side.error());
  auto user = args.text("user");
  if (!user) return std::unexpected(user.error());
  auto slot = args.optional_text("slot");
  if (!slot) return std::unexpected(slot.error());

  return backup_reply(with_saves(app.state, [&](const SaveContext& context) {
    std::optional<std::vector<std::string>> slots;
    if (*slot) slots = std::vector<std::string>{**slot};
    return create_backup(context.locations, *side, *user, slots, !slots, "manual", context.now);
  }));
}

Result saves_delete_backup(const Args& args, core::App& app) {
  auto id = args.text("id");
  if (!id) return std::unexpected(id.error());
  return core::none(with_saves(app.state, [&](const SaveContext& context) {
    return delete_backup(context.locations, *id);
  }));
}

Result saves_delete_slot(const Args& args, core::App& app) {
  auto side = side_arg(args);
  if (!side) return std::unexpected(side.error());
  auto user = args.text("user");
  if (!user) return std::unexpected(user.error());
  auto slot = args.text("slot");
  if (!slot) return std::unexpected(slot.error());

  auto deleted = with_saves(app.state, [&](const SaveContext& context) {
    return delete_slot(context.locations, *side, *user, *slot, context.now);
  });
  if (!deleted) return std::unexpected(deleted.error());
  return to_json(*deleted);
}

}  // namespace

std::vector<core::Command> commands() {
  using core::Runs;
  return {
      {"saves_overview", Runs::task, [](const Args&, core::App& app) -> Result { return saves_overview(app.state); }},
      {"saves_backup", Runs::task, saves_backup},
      {"saves_delete_backup", Runs::task, saves_delete_backup},
      {"saves_delete_slot", Runs::task, saves_delete_slot},
  };
}

}  // namespace saves
