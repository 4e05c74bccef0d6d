/*
 * Finds which languages a built install carries from the file names in its psarc cache folder.
 * Every "{code}_text.psarc" adds a text language, and a sibling "{code}.psarc" makes it a voice
 * language too. game_languages reads the install folder from the settings and tries the PS3_GAME
 * layout first, then the dev_hdd0 store layout.
 */
#include "prepare/languages.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/settings.h"
#include "game_install/install.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace prepare {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view text_suffix = "_text.psarc";
// The longest code accepted; a longer name is not taken for a language archive.
constexpr std::size_t max_code = 23;

// The language code of a text archive's name, e.g. "english" of "english_text.psarc".
std::optional<std::string> text_archive_code(std::string_view name) {
  // For example, "english_text.psarc" leaves "english", while "_text.psarc" alone leaves an empty
  // code and is skipped; uppercase letters or digits in the code also skip the file.
  if (!name.ends_with(text_suffix)) return std::nullopt;
  std::string_view code = name.substr(0, name.size() - text_suffix.size());
  if (code.empty() || code.size() > max_code) return std::nullopt;
  bool plain = std::all_of(code.begin(), code.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  if (!plain) return std::nullopt;
  return std::string(code);
}

}  // namespace

platform::Json to_json(const GameLanguages& languages) {
  return platform::Json{{"voice", languages.voice}, {"text", languages.text}};
}

GameLanguages scan_languages(const fs::path& dir) {
  GameLanguages found;
  std::error_code ec;
  fs::directory_iterator entries(dir, ec);
  if (ec) return found;
  // An error while advancing stops the scan but keeps what was found so far.
  for (auto it = entries; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    auto code = text_archive_code(platform::path_text(it->path().filename()));
    if (!code) continue;
    // A voice entry is only added alongside its text entry, so voice is always a subset of text.
    if (platform::is_file(dir / (*code + ".psarc"))) found.voice.push_back(*code);
    found.text.push_back(std::move(*code));
  }
  // Sorted because directory order is unspecified.
  std::sort(found.voice.begin(), found.voice.end());
  std::sort(found.text.begin(), found.text.end());
  return found;
}

GameLanguages game_languages() {
  auto install = game_install::resolve_install(core::load_settings_file().install_dir);
  if (!install) return {};
  const fs::path vfs = install->vfs;
  auto found = scan_languages(vfs / "PS3_GAME/USRDIR/cache/psarc");
  // The store layout is read only when the PS3_GAME layout yields no text language.
  if (!found.text.empty()) return found;
  return scan_languages(vfs / "dev_hdd0/game/QZRV41729/USRDIR/cache/psarc");
}

}  // namespace prepare
