#include "play_shortcut/bundle_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <expected>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

namespace play_shortcut {
namespace fs = std::filesystem;

namespace {

using platform::Error;

/// Removes the half-built bundle unless the build got as far as its rename.
class TempBundle {
 public:
  explicit TempBundle(fs::path path) : m_path(std::move(path)) {}
  ~TempBundle() {
    if (m_keep) return;
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  TempBundle(const TempBundle&) = delete;
  TempBundle& operator=(const TempBundle&) = delete;
  const fs::path& path() const { return m_path; }
  void keep() { m_keep = true; }

 private:
  fs::path m_path;
  bool m_keep = false;
};

bool something_at(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

/// One bundle write at a time in this process: the look at what has the
/// bundle's name, its removal and the rename into place must not interleave.
std::mutex& write_lock() {
  static std::mutex lock;
  return lock;
}

constexpr std::string_view partial_suffix = ".partial";

/// The hidden name a bundle is built under: ".NAME.PID-COUNT.partial", unique
/// to each call, so two writers (in two processes) never share one folder.
fs::path partial_path(const fs::path& dest) {
  static std::atomic<std::uint64_t> calls{0};
  return dest / fmt::format(".{}.{}-{}{}", bundle_name, ::getpid(), ++calls, partial_suffix);
}

/// Makes the folder a bundle is built in under a hidden name of its own (and
/// the destination, when missing). mkdir fails on anything already at a name,
/// a link planted there included, and then the next name is tried, so nothing
/// is ever built through a link. The errno on failure.
std::expected<fs::path, int> make_partial_folder(const fs::path& dest) {
  constexpr int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    fs::path path = partial_path(dest);
    if (::mkdir(path.c_str(), 0777) == 0) return path;
    if (errno == ENOENT) {
      if (auto made = platform::create_dirs(dest); !made) return std::unexpected(made.error().sys);
    } else if (errno != EEXIST) {
      return std::unexpected(errno);
    }
  }
  return std::unexpected(EEXIST);
}

/// The process that was building under a hidden name, if the name is one of ours.
std::optional<pid_t> partial_owner(std::string_view name) {
  const std::string prefix = fmt::format(".{}.", bundle_name);
  if (!name.starts_with(prefix) || !name.ends_with(partial_suffix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '-') return std::nullopt;
  return pid;
}

/// Whether the hidden name was left half built by a writer that no longer runs
/// (it ended before it could clean up), or is the one name earlier versions built under.
bool left_over(std::string_view name) {
  if (name == fmt::format(".{}{}", bundle_name, partial_suffix)) return true;
  auto owner = partial_owner(name);
  return owner && ::kill(*owner, 0) != 0 && errno == ESRCH;
}

/// Removes the leftovers of earlier writers; a folder a live process is still building stays.
void remove_leftovers(const fs::path& dest) {
  std::error_code ec;
  for (fs::directory_iterator it(dest, ec), end; !ec && it != end; it.increment(ec)) {
    if (!left_over(it->path().filename().string())) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += ch;
    }
  }
  return out;
}

std::string sh_quote(std::string_view text) {
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'') out += "'\\''";
    else out += ch;
  }
  return out + "'";
}

std::string shortcut_id(std::string_view bundle_id, Kind kind) {
  return fmt::format("{}{}", bundle_id, kind == Kind::steam ? ".steam" : ".play");
}

std::string info_plist(std::string_view bundle_id, Kind kind, bool with_icon) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n";
  auto entry = [&](std::string_view key, std::string_view value) {
    text += fmt::format("  <key>{}</key>\n  <string>{}</string>\n", key, value);
  };
  entry("CFBundleExecutable", "play");
  entry("CFBundleIdentifier", xml_escape(shortcut_id(bundle_id, kind)));
  entry("CFBundleName", "Play quORVANE 2");
  entry("CFBundlePackageType", "APPL");
  entry("CFBundleInfoDictionaryVersion", "6.0");
  entry("CFBundleShortVersionString", "1.0");
  if (with_icon) entry("CFBundleIconFile", "AppIcon");
  text += "  <key>LSUIElement</key>\n  <true/>\n</dict>\n</plist>\n";
  return text;
}

std::string start_script(std::string_view bundle_id, Kind kind) {
  if (kind == Kind::play) {
    return fmt::format(
        "#!/bin/sh\n"
        "# Made by the quORVANE 2 recomp launcher (Home > Status > Play shortcut).\n"
        "# Opens the launcher, which starts the game with your saved settings.\n"
        "# If the launcher is already open it only comes to the front.\n"
        "exec /usr/bin/open -b {} --args {}\n",
        sh_quote(bundle_id), "--play");
  }
  return fmt::format(
      "#!/bin/sh\n"
      "# Made by the quORVANE 2 recomp launcher (Home > Status > Add to Steam).\n"
      "# Steam runs this: it opens the launcher, which starts the game with your\n"
      "# saved settings and closes when the game ends; this waits for that, so\n"
      "# Steam sees the game running as long as it is.\n"
      "exec /usr/bin/open -W -b {} --args {} {}\n",
      sh_quote(bundle_id), "--play", "--exit-with-game");
}

std::expected<void, Error> write_text_file(const fs::path& path, std::string_view text) {
  if (auto written = platform::write_file(path, text); !written) {
    return std::unexpected(Error::system(written.error().sys));
  }
  return {};
}

bool is_ours(const fs::path& bundle, std::string_view bundle_id, Kind kind) {
  auto plist = platform::read_regular_file(bundle / "Contents/Info.plist", info_plist_max_bytes);
  if (!plist || !platform::is_utf8(*plist)) return false;
  return plist->find(fmt::format("<string>{}</string>", xml_escape(shortcut_id(bundle_id, kind)))) != std::string::npos;
}

std::optional<fs::path> bundle_icns(const fs::path& bundle) {
  const fs::path resources = bundle / "Contents/Resources";
  if (platform::is_file(resources / "icon.icns")) return resources / "icon.icns";
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator it(resources, ec);
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    std::error_code type_ec;
    if (entry.path().extension() == ".icns" && entry.is_regular_file(type_ec)) found.push_back(entry.path());
  }
  if (found.empty()) return std::nullopt;
  return *std::min_element(found.begin(), found.end());
}

std::expected<fs::path, Error> write_kind(const fs::path& dest, std::string_view bundle_id,
                                          const std::optional<fs::path>& icon, Kind kind,
                                          const TextWriter& write_text) {
  std::lock_guard lock(write_lock());
  const fs::path bundle = dest / bundle_name;
  const bool replace = something_at(bundle);
  if (replace && !is_ours(bundle, bundle_id, kind))
    return std::unexpected(Error::at(bundle, Error::message("something else already has that name")));

  // Built beside the target under a hidden name: a failure part way leaves
  // nothing that a later call would refuse as foreign.
  remove_leftovers(dest);
  // Messages name the bundle's own paths, which is what the user knows.
  auto partial = make_partial_folder(dest);
  if (!partial) return std::unexpected(Error::at(bundle / "Contents/MacOS", partial.error()));
  TempBundle temp(std::move(*partial));
  std::error_code ec;

  if (auto made = platform::create_dirs(temp.path() / "Contents/MacOS"); !made)
    return std::unexpected(Error::at(bundle / "Contents/MacOS", made.error()));
  if (icon) {
    if (auto made = platform::create_dirs(temp.path() / "Contents/Resources"); !made)
      return std::unexpected(Error::at(bundle / "Contents/Resources", made.error()));
    fs::copy_file(*icon, temp.path() / "Contents/Resources/AppIcon.icns", fs::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(Error::at(*icon, ec.value()));
  }
  if (auto written = write_text(temp.path() / "Contents/Info.plist", info_plist(bundle_id, kind, icon.has_value()));
      !written)
    return std::unexpected(written.error());
  const fs::path script = temp.path() / "Contents/MacOS/play";
  if (auto written = write_text(script, start_script(bundle_id, kind)); !written)
    return std::unexpected(written.error());
  if (::chmod(script.c_str(), 0755) != 0) return std::unexpected(Error::system(errno));

  if (replace) {
    fs::remove_all(bundle, ec);
    if (ec) return std::unexpected(Error::at(bundle, ec.value()));
  }
  fs::rename(temp.path(), bundle, ec);
  if (ec) return std::unexpected(Error::at(bundle, ec.value()));
  temp.keep();
  return bundle;
}

}  // namespace play_shortcut
