#include "outputs/commands.h"

#include "core/app.h"
#include "outputs/outputs.h"

namespace outputs {
namespace {

// The command never fails: work that throws answers two empty lists.
Outputs host_outputs_or_none() {
  try {
    return list_outputs_host();
  } catch (...) {
    return {};
  }
}

core::Result list_outputs(const core::Args&, core::App&) { return to_json(host_outputs_or_none()); }

}  // namespace

std::vector<core::Command> commands() { return {{"list_outputs", core::Runs::task_pool, list_outputs}}; }

}  // namespace outputs
