/*
 * Decides whether a path the user picked is the store release this port builds from, and turns
 * each refusal into one sentence that names what to pick instead. check_copy starts from the
 * filesystem status of the picked path. It then uses resolve_game_dir to find the folder holding
 * PARAM.SFO, and finally reads that file's TITLE_ID and APP_VER. Only the store title with
 * USRDIR/EBOOT.BIN and APP_VER 01.03 passes, or any version when QUORVANE2_ANY_VERSION is
 * non-empty. window_game runs check_copy and then remember_copy for the command line, and writes
 * every outcome to standard error instead of failing.
 */
#include "prepare/copy_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/settings.h"
#include "game_install/game_dir.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "sfo/sfo.h"

namespace prepare {
namespace fs = std::filesystem;
using platform::is_file;

namespace {

// The disc release's TITLE_ID is recognised only to give a more precise refusal; a copy with this
// id is never accepted.
constexpr std::string_view disc_title_id = "WXKD27403";
// Compared exactly with the APP_VER text that sfo_text returns, so any other spelling of the same
// version is refused unless any_version() holds.
constexpr std::string_view accepted_version = "01.03";
// RPCS3's own label of the menu item that installs packages.
constexpr std::string_view install_packages_item = "Install Packages/Raps/Edats";

bool is_pkg(const fs::path& file) {
  std::string ext = file.extension().string();  // with its dot
  // Only a four-character extension can match, e.g. "Update.PKG" gives ".PKG", which lowercases to
  // ".pkg"; ".pkgx" is already refused here by its size.
  if (ext.size() != 4) return false;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".pkg";
}

// Appends the newline itself, so callers pass a bare line.
void report(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

}  // namespace

// Returns at the first failed check, ordered from what the filesystem says to what PARAM.SFO says,
// so the user sees the most basic problem first.
std::expected<AcceptedCopy, std::string> check_copy(const fs::path& picked) {
  const std::string shown = platform::path_text(picked);
  std::error_code ec;
  const auto status = fs::status(picked, ec);
  // A failing status call, for example one blocked by permissions, gets the same "isn't there"
  // message as a path that does not exist.
  if (ec || !fs::exists(status)) {
    return std::unexpected(
        fmt::format("{} isn't there: pick your quORVANE 2 folder (QZRV41729, in RPCS3's dev_hdd0/game) again.", shown));
  }
  // A regular file is always refused: a .pkg gets the install steps, and any other file gets the
  // message about disc images.
  if (fs::is_regular_file(status)) {
    if (is_pkg(picked)) {
      return std::unexpected(fmt::format(
          "{} is a PKG: install it in RPCS3 with the 1.03 update's PKG (File > {}), then pick its QZRV41729 folder.",
          shown, install_packages_item));
    }
    return std::unexpected(fmt::format(
        "{} is a file: this port reads the PlayStation Store release as RPCS3 installed it, the QZRV41729 folder "
        "(disc images don't work yet).",
        shown));
  }

  // When no PARAM.SFO is found, the path is probed once more for a PS3_GAME layout, only to choose
  // the message.
  const auto game_dir = game_install::resolve_game_dir(picked);
  if (!game_dir) {
    if (is_file(picked / "PS3_GAME" / "PARAM.SFO")) {
      return std::unexpected(fmt::format(
          "{} is a disc copy (PS3_GAME): this port reads the PlayStation Store release QZRV41729 only so far.", shown));
    }
    return std::unexpected(fmt::format(
        "{} has no PARAM.SFO: pick RPCS3's dev_hdd0/game/QZRV41729 folder (or RPCS3's data folder that holds it).",
        shown));
  }

  // A read failure is reported as a possibly incomplete copy rather than as a wrong game.
  const auto param_sfo = sfo::read_sfo(*game_dir / "PARAM.SFO");
  if (!param_sfo) return std::unexpected(std::string("Its PARAM.SFO can't be read: the copy may be incomplete."));

  // A missing TITLE_ID and an empty one are treated alike through value_or("").
  const std::string title_id = game_install::sfo_text(param_sfo, "TITLE_ID").value_or("");
  if (title_id.empty()) {
    return std::unexpected(std::string(
        "That copy's PARAM.SFO has no TITLE_ID: this port needs quORVANE 2 from the PlayStation Store, QZRV41729."));
  }
  if (title_id == game_install::store_title_id) {
    // The EBOOT check comes before the version check, so an incomplete copy is reported as
    // incomplete whatever its version.
    if (!is_file(*game_dir / "USRDIR" / "EBOOT.BIN")) {
      return std::unexpected(
          fmt::format("{} has no USRDIR/EBOOT.BIN: the copy is incomplete.", platform::path_text(*game_dir)));
    }
    std::string version = game_install::sfo_text(param_sfo, "APP_VER").value_or("");
    // any_version() is consulted only after a mismatch, and it lets any APP_VER through, including
    // a missing one, which reaches AcceptedCopy as an empty version.
    if (version != accepted_version && !any_version()) {
      return std::unexpected(fmt::format(
          "That copy is version {}: the port needs the game with its 1.03 update. Install the quORVANE 2 1.03 "
          "update in RPCS3 (File > {}, the update's .pkg), then set it up again.",
          version.empty() ? "?" : version, install_packages_item));
    }
    return AcceptedCopy{*game_dir, std::move(version)};
  }
  if (title_id == disc_title_id) {
    return std::unexpected(std::string(
        "That is the disc release (WXKD27403): this port reads the PlayStation Store release QZRV41729 only so far."));
  }
  // Any other title is named back to the user in the message.
  return std::unexpected(
      fmt::format("That copy is {}, not quORVANE 2 from the PlayStation Store (QZRV41729).", title_id));
}

bool any_version() {
  const char* value = std::getenv("QUORVANE2_ANY_VERSION");
  return value != nullptr && *value != '\0';
}

// Loads the whole settings file so that only game_paths changes; any copies remembered before are
// replaced by this one, and the write's error text is passed through unchanged.
std::expected<void, std::string> remember_copy(const fs::path& game_dir) {
  core::Settings settings = core::load_settings_file();
  settings.game_paths = {platform::path_text(game_dir)};
  return core::write_settings(settings);
}

// Never fails the start: each outcome is one "[launcher]" line on standard error, and the copy is
// remembered only after check_copy accepted it. Without --game nothing is printed.
void window_game(const std::optional<std::string>& copy) {
  if (!copy) return;
  auto accepted = check_copy(*copy);
  if (!accepted) {
    report(fmt::format("[launcher] --game {}: {}", *copy, accepted.error()));
    return;
  }
  if (auto written = remember_copy(accepted->game_dir); !written) {
    report(fmt::format("[launcher] --game: {}", written.error()));
    return;
  }
  report(fmt::format("[launcher] --game: the copy is {}", platform::path_text(accepted->game_dir)));
}

}  // namespace prepare
