/*
 * Carries out the Steam commands. steam_status counts the accounts holding a shortcut to the play
 * bundle. steam_add writes that bundle under the data folder and adds a shortcut, with artwork
 * when available, to every account. steam_remove takes the shortcut out of each account, then
 * deletes the bundle if it is the launcher's. Add and remove share one process-wide mutex and
 * refuse to run while the Steam client is open.
 */
#include "steam/library.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "core/paths.h"
#include "core/settings.h"
#include "platform/files.h"
#include "play_shortcut/bundle_writer.h"
#include "steam/accounts.h"
#include "steam/client.h"
#include "steam/store.h"
#include "steam_art/steam_art.h"

namespace steam {
namespace fs = std::filesystem;

namespace {

/// Held by every add and remove: each rewrite goes through fixed temporary
/// names ("shortcuts.vdf.quorvane2-tmp", "{}.tmp"), which two writers at once
/// would share.
std::mutex& writer_mutex() {
  // A function-local static is made on first use, so every caller shares one mutex whatever the
  // order of static initialisation.
  static std::mutex mutex;
  return mutex;
}

}  // namespace

fs::path play_bundle() { return core::data_root() / "steam" / play_shortcut::bundle_name; }

Target steam_target() { return Target::of(play_bundle() / "Contents/MacOS/play"); }

platform::Json to_json(const SteamStatus& status) {
  return {{"available", status.available},
          {"installed", status.installed},
          {"running", status.running},
          {"users", status.users},
          {"added", status.added}};
}

platform::Json to_json(const SteamAdded& added) { return {{"users", added.users}, {"art", added.art}}; }

SteamStatus steam_status(bool available) {
  const auto accounts = users(steam_dir());
  const Target target = steam_target();
  return SteamStatus{
      .available = available,
      .installed = !accounts.empty(),
      .running = running(),
      .users = accounts.size(),
      .added = static_cast<std::size_t>(
          std::ranges::count_if(accounts, [&](const User& user) { return user_has(user, target); })),
  };
}

std::expected<SteamAdded, std::string> steam_add(std::string_view bundle_id, const fs::path& launcher) {
  std::lock_guard lock(writer_mutex());
  const auto accounts = users(steam_dir());
  // Both checks come before any write, so with no accounts or a running client nothing on disk
  // changes.
  if (accounts.empty())
    return std::unexpected(std::string("Steam is not installed here, or nobody has signed in to it yet"));
  if (running()) return std::unexpected(std::string(steam_running));

  const fs::path folder = core::data_root() / "steam";
  // The steam folder is created before the bundle is written into it.
  if (auto made = platform::create_dirs(folder); !made) return std::unexpected(made.error().reason());
  auto bundle =
      play_shortcut::write_kind(folder, bundle_id, play_shortcut::bundle_icns(launcher), play_shortcut::Kind::steam);
  if (!bundle) return std::unexpected(std::move(bundle.error().text));

  // Artwork is optional: the shortcut is still added to each account with whatever art holds, and
  // the result reports whether art was present.
  const auto art = steam_art::steam_art(core::load_settings_file());
  const Target target = steam_target();
  // Stops at the first account that fails; accounts handled before it keep their new entry.
  for (const User& user : accounts) {
    if (auto added = add(user, target, art); !added) return std::unexpected(std::move(added.error().text));
  }
  // users is the number of accounts found, and all of them have been written when this returns.
  return SteamAdded{accounts.size(), art.has_value()};
}

std::expected<std::size_t, std::string> steam_remove(std::string_view bundle_id) {
  std::lock_guard lock(writer_mutex());
  if (running()) return std::unexpected(std::string(steam_running));

  const Target target = steam_target();
  std::size_t count = 0;
  // remove answers whether an account had an entry, and only those are counted. A failure returns
  // before the bundle is touched.
  for (const User& user : users(steam_dir())) {
    auto removed = remove(user, target);
    if (!removed) return std::unexpected(std::move(removed.error().text));
    if (*removed) ++count;
  }

  const fs::path bundle = play_bundle();
  // The bundle is deleted only when is_ours accepts it for this bundle id and the Steam kind; any
  // other bundle at that path is left in place.
  if (play_shortcut::is_ours(bundle, bundle_id, play_shortcut::Kind::steam)) {
    std::error_code ec;
    fs::remove_all(bundle, ec);
    // A failed delete is reported with the bundle's path, after the accounts have already lost
    // their entries.
    if (ec) return std::unexpected(platform::Error::at(bundle, ec.value()).text);
  }
  return count;
}

}  // namespace steam
