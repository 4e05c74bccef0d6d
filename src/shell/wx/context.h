#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/wx/assets.h"

namespace shell::wx {

/// The launcher's one window as it opens.
struct WindowConfig {
  std::string label;
  std::string url;  // the page of the asset table
  std::string title;
  int width = 0;  // logical points, the content area
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool fullscreen = false;
};

/// The update service's settings.
struct UpdaterConfig {
  std::vector<std::string> endpoints;  // release manifests, tried in order
  std::string pubkey;                  // base64 of the two-line minisign public-key file
  bool require_signed_version = true;
};

/// A version split into its three numbers.
struct SemVer {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
};

/// The package description.
struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

/// 32x32 RGBA, rows from the top.
using IconPixels = std::array<std::uint8_t, 32 * 32 * 4>;

/// Everything the window shell needs to open its window; fixed data, built once.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string dev_url;
  std::string page_folder;
  std::vector<std::string> bundle_icons;
  WindowConfig window;
  std::string csp;
  UpdaterConfig updater;
  PackageInfo package;
  IconPixels default_icon{};
  std::span<const Asset> assets;
};

/// Builds the context around a page's asset table. Fails only when a fixed value
/// does not parse (the version or the development address).
std::expected<AppContext, std::string> build_context(std::span<const Asset> assets);

/// Parses "MAJOR.MINOR.PATCH".
std::expected<SemVer, std::string> parse_version(std::string_view text);

/// The default window icon: a dark navy rounded tile with a light-blue lightning bolt.
IconPixels default_icon();

}  // namespace shell::wx
