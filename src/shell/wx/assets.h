#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace shell::wx {

/// One file of the page build, stored as one brotli stream.
struct Asset {
  std::string_view path;  // "/index.html", "/assets/index-abc.js"
  std::string_view mime;
  std::span<const unsigned char> stored;
  std::size_t raw_size;
};

/// The page's files, generated at build time (the product's page, or a test page).
std::span<const Asset> page_assets();

/// What the shell answers one page request with.
struct Served {
  std::string mime;
  std::string body;
};

/// The path part of a request address: scheme, host, query and fragment removed
/// ("app://localhost/a/b.js?x" -> "/a/b.js").
std::string request_path(std::string_view uri);

/// Looks a request path up: exact, then with ".html", then with "/index.html";
/// anything still missing (and the empty path) is the page itself. Null when the
/// table has no "/index.html" either.
const Asset* find_asset(std::span<const Asset> table, std::string_view path);

/// Decompresses one asset.
std::expected<std::string, std::string> decompress(const Asset& asset);

/// Puts the content security policy in a page as a <meta http-equiv> at the start
/// of its head, unless the page already carries exactly this policy.
std::string with_policy(std::string html, std::string_view policy);

/// The whole answer to a request: the found asset, decompressed, with the policy in HTML.
std::expected<Served, std::string> serve(std::span<const Asset> table, std::string_view uri, std::string_view policy);

}  // namespace shell::wx
