#include "report/commands.h"

#include "core/app_state.h"
#include "report/capture.h"
#include "report/folders.h"
#include "report/info.h"

namespace report {
namespace {

using core::Args;
using core::Result;

Result current_info(const Args&, core::App& app) {
  const auto current = current_report(app.state);
  if (!current) return platform::Json(nullptr);
  return to_json(info(current->dir, current->live));
}

Result capture_frame(const Args&, core::App& app) { return capture_live(app.state); }

}  // namespace

std::vector<core::Command> commands() {
  using core::Runs;
  return {
      {"report_info", Runs::main, current_info},
      {"report_capture", Runs::main, capture_frame},
  };
}

}  // namespace report
