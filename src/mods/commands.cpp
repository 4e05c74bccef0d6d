/*
 * Registers three mod commands, all on the main path: listing the packs in the mods folder,
 * reporting the shader cache, and clearing it. Each answers its result as JSON; clearing uses the
 * app's state and passes its error through Q2_TRY.
 */
#include "mods/commands.h"

#include "core/app.h"
#include "mods/packs.h"
#include "mods/shader_cache.h"
#include "platform/try.h"
#include "platform/utf8.h"

namespace mods {
namespace {

using core::Args;
using core::Result;

Result list_mods(const Args&, core::App&) {
  const auto dir = mods_dir();
  return to_json(ModsInfo{platform::path_text(dir), list(dir)});
}

Result cache_info(const Args&, core::App&) { return to_json(shader_cache_info_now()); }

Result cache_clear(const Args&, core::App& app) {
  Q2_TRY(auto info, shader_cache_clear(app.state));
  return to_json(info);
}

}  // namespace

std::vector<core::Command> commands() {
  using core::Runs;
  return {
      {"list_mods", Runs::main, list_mods},
      {"shader_cache_info", Runs::main, cache_info},
      {"shader_cache_clear", Runs::main, cache_clear},
  };
}

}  // namespace mods
