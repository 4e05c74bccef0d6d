/*
 * Implements the report commands the page calls. Each handler picks a report folder through the
 * folder helpers (the current one, or one named by an "id" argument), may act on it by capturing,
 * triaging or packing, and answers that folder's summary as JSON. The table built by commands()
 * binds each command name to its handler and to where it runs.
 */
#include "report/commands.h"

#include "core/app_state.h"
#include "core/shell.h"
#include "platform/files.h"
#include "platform/try.h"
#include "platform/utf8.h"
#include "report/capture.h"
#include "report/folders.h"
#include "report/info.h"
#include "report/pack.h"
#include "report/triage.h"

namespace report {
namespace {

namespace fs = std::filesystem;
using core::Args;
using core::Result;

Result current_info(const Args&, core::App& app) {
  const auto current = current_report(app.state);
  // With no live session and no report on disk, the answer is JSON null rather than an error.
  if (!current) return platform::Json(nullptr);
  return to_json(info(current->dir, current->live));
}

Result capture_frame(const Args&, core::App& app) { return capture_live(app.state); }

Result list_reports(const Args&, core::App& app) {
  const auto current = current_report(app.state);
  platform::Json answer = platform::Json::array();
  for (const fs::path& dir : list(reports_dir(), 40)) {
    // The newest 40 folders are listed, newest first, and only the live session's own folder is
    // flagged live.
    answer.push_back(to_json(info(dir, current && current->live && current->dir == dir)));
  }
  return answer;
}

Result triage_report(const Args& args, core::App& app) {
  Q2_TRY(auto id, args.text("id"));
  Q2_TRY(auto report, report_dir(app.state, id));
  // A triage failure fails this command, unlike in zip_report.
  if (auto ran = run_triage(app.shell.resource_dir(), report.dir); !ran) return std::unexpected(ran.error());
  return to_json(info(report.dir, report.live));
}

/// Stores non-blank notes, trimmed, as "notes.txt"; the system's text on failure.
std::expected<void, std::string> store_notes(const fs::path& report, const std::optional<std::string>& notes) {
  if (!notes) return {};
  const std::string_view trimmed = platform::trim(*notes);
  if (trimmed.empty()) return {};
  // Written beside and moved into place: a link named "notes.txt" is replaced, never written through.
  auto written = platform::write_file_atomic(report / "notes.txt", std::string(trimmed) + "\n");
  if (!written) return std::unexpected(written.error().reason());
  return {};
}

Result zip_report(const Args& args, core::App& app) {
  Q2_TRY(auto id, args.optional_text("id"));
  Q2_TRY(auto notes, args.optional_text("notes"));
  Q2_TRY(auto report, report_dir(app.state, id));
  // Notes are stored before triage and packing, so the archive includes notes.txt, and a failure
  // to store them stops the command before anything is packed.
  if (auto stored = store_notes(report.dir, notes); !stored) return std::unexpected(stored.error());
  (void)run_triage(app.shell.resource_dir(), report.dir);
  Q2_TRY([[maybe_unused]] auto bytes, pack(report.dir, zip_path(report.dir), home_text()));
  return to_json(info(report.dir, report.live));
}

}  // namespace

std::vector<core::Command> commands() {
  using core::Runs;
  return {
      {"report_info", Runs::main, current_info},      {"report_capture", Runs::main, capture_frame},
      {"report_list", Runs::task_pool, list_reports}, {"report_triage", Runs::task_pool, triage_report},
      {"report_zip", Runs::task_pool, zip_report},
  };
}

}  // namespace report
