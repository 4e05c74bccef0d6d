#pragma once

// The check every copy named on the command line goes through: one release
// (QZRV41729 with its 1.03 update, as RPCS3 installed it), anything else turned
// into one sentence that says what to pick instead.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace prepare {

/// A copy the port can build from.
struct AcceptedCopy {
  std::filesystem::path game_dir;  // the folder holding PARAM.SFO
  std::string version;             // APP_VER, trimmed; may be empty with any_version()

  bool operator==(const AcceptedCopy&) const = default;
};

/// Checks the copy at a picked path; the error is the sentence for the user.
std::expected<AcceptedCopy, std::string> check_copy(const std::filesystem::path& picked);

/// Whether QUORVANE2_ANY_VERSION is set to a non-empty value ("0" included).
bool any_version();

/// Makes the game folder the settings' only copy; the error is the write's text.
std::expected<void, std::string> remember_copy(const std::filesystem::path& game_dir);

/// Window mode's "--game": checks and remembers the copy, reporting on standard
/// error; nothing it finds stops the start.
void window_game(const std::optional<std::string>& copy);

}  // namespace prepare
