#include "outputs/commands.h"

#include <optional>

#include "core/app.h"
#include "core/runtime.h"
#include "outputs/outputs.h"

namespace outputs {
namespace {

core::Result list_outputs(const core::Args&, core::App& app) {
  // A pool job that ends abnormally answers two empty lists: the command never fails.
  std::optional<Outputs> found;
  try {
    app.runtime.run_blocking([&] { found = list_outputs_host(); });
  } catch (...) {
    found.reset();
  }
  return to_json(found.value_or(Outputs{}));
}

}  // namespace

std::vector<core::Command> commands() { return {{"list_outputs", core::Runs::task_pool, list_outputs}}; }

}  // namespace outputs
