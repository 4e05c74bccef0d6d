/*
 * Assembles the launcher's fixed settings into one AppContext and checks the two values that must
 * parse: the development address and the version string. The version is split into its three
 * numbers by parse_version, which uses number for each part. The asset table passed in is kept
 * only as a span, so it must outlive the returned context.
 */
#include "shell/wx/context.h"

#include <charconv>

#include <fmt/format.h>

#include "update/manifest.h"

namespace shell::wx {
namespace {

// The update signing key: base64 of "untrusted comment: ..." and the key line.
constexpr std::string_view update_pubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjgwMTE3RjgwRDdCQTRCNwpSV1MzcEhzTitCY0JLR0lWMmlKL3pIbysrakM1el"
    "RwQ3o1bHVSRDcxQ1dCdEJMR3hGQkRZQk9UWgo=";

// Reads the whole part as a decimal unsigned. Empty text, a sign, trailing characters ("12a" stops
// at 'a') and values too large for unsigned all fail with the same message.
std::expected<unsigned, std::string> number(std::string_view part) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || ec != std::errc{} || end != part.data() + part.size()) {
    return std::unexpected(fmt::format("not a version number: \"{}\"", part));
  }
  return value;
}

// "http://localhost:1420/": only its shape is checked, as the shell would parse it.
std::expected<void, std::string> check_address(std::string_view url) {
  if (!url.starts_with("http://") || url.find('/', 7) == std::string_view::npos) {
    return std::unexpected(fmt::format("not an address: {}", url));
  }
  return {};
}

}  // namespace

std::expected<SemVer, std::string> parse_version(std::string_view text) {
  SemVer out;
  unsigned* parts[] = {&out.major, &out.minor, &out.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::unexpected(fmt::format("not a version: {}", text));
    auto value = number(text.substr(0, dot));
    if (!value) return std::unexpected(value.error());
    *parts[i] = *value;
    // After the third part dot equals the size, so the min keeps remove_prefix in range and leaves
    // the text empty.
    text.remove_prefix(std::min(dot + 1, text.size()));
  }
  return out;
}

std::expected<AppContext, std::string> build_context(std::span<const Asset> assets) {
  AppContext c;
  c.product_name = "quorvane2-recomp";
  c.version = "0.2.23";
  c.identifier = "io.github.quorvane2recomp.launcher";
  c.dev_url = "http://localhost:1420/";
  c.page_folder = "../dist";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.window = WindowConfig{.label = "main",
                          .url = "index.html",
                          .title = "quORVANE 2 recomp",
                          .width = 1100,
                          .height = 740,
                          .min_width = 880,
                          .min_height = 600};
  c.csp =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
      "connect-src 'self' ipc: http://ipc.localhost ws://localhost:1420";
  c.updater.endpoints = update::manifest_addresses();
  c.updater.pubkey = std::string(update_pubkey);
  c.updater.require_signed_version = true;

  // The checks run only after every field is filled; either failure discards the whole context.
  if (auto ok = check_address(c.dev_url); !ok) return std::unexpected(ok.error());
  auto version = parse_version(c.version);
  if (!version) return std::unexpected(version.error());
  c.package = PackageInfo{.name = c.product_name,
                          .version = *version,
                          .authors = "",
                          .description =
                              "Launcher for the quORVANE 2 static-recompilation port: rebuild from your own "
                              "copy, settings, play",
                          .package_name = "quorvane2_recomp"};
  c.default_icon = default_icon();
  c.assets = assets;
  return c;
}

}  // namespace shell::wx
