#include "outputs/commands.h"

#include <expected>
#include <string>

#include "core/app.h"
#include "core/blocking.h"
#include "outputs/outputs.h"

namespace outputs {
namespace {

core::Result list_outputs(const core::Args&, core::App&) {
  // Work that ends abnormally answers two empty lists: the command never fails.
  const auto found =
      core::answer_blocking_failure([]() -> std::expected<Outputs, std::string> { return list_outputs_host(); });
  return to_json(found.value_or(Outputs{}));
}

}  // namespace

std::vector<core::Command> commands() { return {{"list_outputs", core::Runs::task_pool, list_outputs}}; }

}  // namespace outputs
