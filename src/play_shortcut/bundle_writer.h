#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace play_shortcut {

/// The two shortcut bundles: on the Desktop for the user, and the one Steam starts.
enum class Kind { play, steam };

/// The bundle's folder name, the same for both kinds.
inline constexpr std::string_view bundle_name = "Play quORVANE 2.app";

/// Writes one text file of a bundle (created or truncated); the error is the
/// system's text alone. A parameter of `write_kind`, so a test can make it fail.
using TextWriter = std::function<std::expected<void, platform::Error>(const std::filesystem::path&, std::string_view)>;

/// The writer `write_kind` uses unless told otherwise.
std::expected<void, platform::Error> write_text_file(const std::filesystem::path& path, std::string_view text);

/// Writes "Play quORVANE 2.app" into `dest`, replacing the launcher's own
/// bundle of the same kind and refusing anything else of that name. The bundle
/// is built under a hidden name of this call's own beside it and renamed into
/// place, so a failure leaves no half-written bundle; one write at a time in the
/// process. Answers the bundle's path.
std::expected<std::filesystem::path, platform::Error> write_kind(const std::filesystem::path& dest,
                                                                 std::string_view bundle_id,
                                                                 const std::optional<std::filesystem::path>& icon,
                                                                 Kind kind,
                                                                 const TextWriter& write_text = write_text_file);

/// The largest Info.plist `is_ours` reads: a shortcut's takes under a kilobyte
/// and an application's a few dozen; a larger one is not ours.
inline constexpr std::uint64_t info_plist_max_bytes = 1 << 20;

/// Whether the bundle's Info.plist names the shortcut identifier of this kind.
bool is_ours(const std::filesystem::path& bundle, std::string_view bundle_id, Kind kind);

/// The icon file of an application bundle: Contents/Resources/icon.icns, else
/// the first "*.icns" file there in path order.
std::optional<std::filesystem::path> bundle_icns(const std::filesystem::path& bundle);

/// "&", "<" and ">" as XML entities; quotes stay.
std::string xml_escape(std::string_view text);

/// The text in single quotes for /bin/sh, always quoted.
std::string sh_quote(std::string_view text);

/// The launcher's identifier followed by ".play" or ".steam".
std::string shortcut_id(std::string_view bundle_id, Kind kind);

/// The exact texts of the bundle's two files.
std::string info_plist(std::string_view bundle_id, Kind kind, bool with_icon);
std::string start_script(std::string_view bundle_id, Kind kind);

}  // namespace play_shortcut
