#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

/// What the launcher makes of a release manifest ("latest.json").
struct Manifest {
  std::string version;  // trimmed, leading "v"s removed, readable by version_parts
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  bool installable = false;  // a signed https package for darwin-aarch64
  std::optional<std::string> url;
  std::optional<std::string> signature;
};

/// The largest manifest read: it names one version and one package, and a
/// megabyte is far beyond that.
inline constexpr std::size_t max_manifest_bytes = 1 << 20;

/// The two manifest addresses, tried in order: the "updater" release's, then the newest release's.
const std::vector<std::string>& manifest_addresses();

/// The project's releases page; a release's page is this + "/tag/v" + version.
std::string_view releases_page();

/// Reads a manifest body; nullopt when it is not JSON, has no text "version" or
/// the version is unreadable.
std::optional<Manifest> parse_manifest(std::string_view body);

/// The latest release through `curl`: a manifest, nothing (no release yet) or an
/// error text; an answer longer than `max_manifest_bytes` is an error.
std::expected<std::optional<Manifest>, std::string> fetch_latest();

/// `fetch_latest` over these addresses.
std::expected<std::optional<Manifest>, std::string> fetch_latest_from(const std::vector<std::string>& addresses);

}  // namespace update
