/*
 * Registers the single list_trophies command, run as a task. It resolves the installed game from
 * the saved settings and returns its trophy list, with icons, as JSON, and passes any failure on
 * as the error.
 */
#include "trophies/commands.h"

#include "core/paths.h"
#include "core/settings.h"
#include "game_install/install.h"
#include "trophies/trophies.h"

namespace trophies {
namespace {

core::Result list_trophies() {
  const core::Settings settings = core::load_settings_file();
  auto install = game_install::resolve_install(settings.install_dir);
  if (!install) return std::unexpected(install.error());
  auto found = list(install->vfs, core::gamedata_root(settings.extra_env), settings.game_lang, true);
  if (!found) return std::unexpected(found.error());
  return to_json(*found);
}

}  // namespace

std::vector<core::Command> commands() {
  return {
      {"list_trophies", core::Runs::task, [](const core::Args&, core::App&) { return list_trophies(); }},
  };
}

}  // namespace trophies
