/*
 * Registers the controls editor's two commands, both run on the main path. Reading answers
 * get_input_map's object. Saving takes the required "bindings" argument, converts it, writes the
 * file and answers its path as a JSON string.
 */
#include "input_map/commands.h"

#include "input_map/bindings_json.h"
#include "input_map/controls_file.h"
#include "platform/try.h"

namespace input_map {
namespace {

using core::Args;
using core::Result;

std::expected<Bindings, std::string> bindings_arg(const Args& args) {
  const platform::Json& value = args.raw("bindings");
  // Checked first so that null reports a missing key rather than the parser's "expected an object
  // of three maps".
  if (value.is_null()) return std::unexpected(args.error("bindings", "missing required key"));
  auto bindings = bindings_from_json(value);
  if (!bindings) return std::unexpected(args.error("bindings", bindings.error()));
  return std::move(*bindings);
}

Result save(const Args& args, core::App&) {
  Q2_TRY(auto bindings, bindings_arg(args));
  Q2_TRY(auto path, save_input_map(bindings));
  return platform::Json(path);
}

}  // namespace

std::vector<core::Command> commands() {
  using core::Runs;
  return {
      {"get_input_map", Runs::main, [](const Args&, core::App&) -> Result { return get_input_map(); }},
      {"save_input_map", Runs::main, save},
  };
}

}  // namespace input_map
