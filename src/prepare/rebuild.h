#pragma once

// The rebuild from the page: the port's rebuild.py started with the user's copy
// and the install folder, its lines sent to the page as "rebuild-line" (standard
// error marked "LOG ") and its end as "rebuild-exit".

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "platform/json.h"
#include "platform/process.h"

namespace prepare {

/// What the install screen asks to build.
struct RebuildRequest {
  std::vector<std::string> games;  // the user's copy, in order
  std::string out;                 // the install folder; empty leaves it to the script
  bool dry_run = false;
  bool force = false;

  bool operator==(const RebuildRequest&) const = default;
};

/// {"games","out","dryRun","force"}, all four required; other keys are skipped.
std::expected<RebuildRequest, std::string> rebuild_request_from_json(const platform::Json& value);

/// The script's command line, prepared but not started: python -u rebuild.py
/// [--game G]... [--out O] [--dry-run] [--force] --nice 10, with the tool path
/// as PATH, both output streams piped and a process group of its own.
platform::Command rebuild_command(const std::filesystem::path& python, const std::filesystem::path& script,
                                  const RebuildRequest& request);

/// Starts the rebuild and answers once it runs. Refuses while an update
/// installs or waits for a restart, and while a rebuild runs.
std::expected<void, std::string> start_rebuild(core::App& app, const RebuildRequest& request);

/// Ends the running rebuild's whole process group; nothing when none runs.
void cancel_rebuild(core::App& app);

}  // namespace prepare
