/*
 * Serves page files from a table of brotli-compressed assets in answer to a request uri. serve
 * takes the uri's path and looks up the asset, falling back to "/index.html". It decompresses the
 * asset to exactly its recorded size. For HTML it inserts a Content-Security-Policy meta tag just
 * after the head tag.
 */
#include "shell/wx/assets.h"

#include <algorithm>
#include <cctype>

#include <brotli/decode.h>
#include <fmt/format.h>

namespace shell::wx {
namespace {

const Asset* exact(std::span<const Asset> table, std::string_view path) {
  // A linear search in which the first entry with an equal path wins.
  auto it = std::find_if(table.begin(), table.end(), [&](const Asset& a) { return a.path == path; });
  return it == table.end() ? nullptr : &*it;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Attribute values inside the meta tag: the policy has quotes of its own.
std::string html_attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string request_path(std::string_view uri) {
  if (auto scheme = uri.find("://"); scheme != std::string_view::npos) {
    uri.remove_prefix(scheme + 3);
    auto slash = uri.find('/');
    uri = slash == std::string_view::npos ? std::string_view{} : uri.substr(slash);
  }
  uri = uri.substr(0, uri.find_first_of("?#"));
  return std::string(uri);
}

const Asset* find_asset(std::span<const Asset> table, std::string_view path) {
  if (path.empty() || path == "/") return exact(table, "/index.html");
  std::string wanted(path);
  if (wanted.front() != '/') wanted.insert(wanted.begin(), '/');
  // For example, "docs" tries "/docs", then "/docs.html", then "/docs/index.html".
  for (const std::string& candidate : {wanted, wanted + ".html", wanted + "/index.html"}) {
    if (const Asset* hit = exact(table, candidate)) return hit;
  }
  // Any unknown path is served the index page, so a null result means the table lacks
  // "/index.html".
  return exact(table, "/index.html");
}

std::expected<std::string, std::string> decompress(const Asset& asset) {
  // The output holds exactly raw_size bytes: a stream that decodes longer does not fit and errors,
  // and one that decodes shorter fails the size check.
  std::string out(asset.raw_size, '\0');
  std::size_t size = out.size();
  auto status = BrotliDecoderDecompress(asset.stored.size(), asset.stored.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != asset.raw_size) {
    return std::unexpected(fmt::format("{}: the stored page file is damaged", asset.path));
  }
  return out;
}

std::string with_policy(std::string html, std::string_view policy) {
  const std::string tag =
      fmt::format("<meta http-equiv=\"Content-Security-Policy\" content=\"{}\">", html_attribute(policy));
  // A page that already holds this exact tag is returned unchanged.
  if (html.find(tag) != std::string::npos) return html;
  std::size_t at = 0;
  const std::string folded = lower(html);
  // Searches a lowercased copy so "<HEAD>" matches; tolower maps byte to byte, so offsets are the
  // same in html.
  for (auto head = folded.find("<head"); head != std::string::npos; head = folded.find("<head", head + 1)) {
    // "<head>" and "<head lang=…>" match, while "<header>" is skipped and the search goes on.
    const char next = head + 5 < folded.size() ? folded[head + 5] : '\0';
    if (next != '>' && !std::isspace(static_cast<unsigned char>(next))) continue;  // not <header>
    if (auto end = html.find('>', head); end != std::string::npos) at = end + 1;
    break;
  }
  // With no head tag, or no ">" after it, the tag goes at the very start of the page.
  html.insert(at, tag);
  return html;
}

std::expected<Served, std::string> serve(std::span<const Asset> table, std::string_view uri, std::string_view policy) {
  const Asset* asset = find_asset(table, request_path(uri));
  if (asset == nullptr) return std::unexpected(fmt::format("{}: no such page file", request_path(uri)));
  auto body = decompress(*asset);
  if (!body) return std::unexpected(body.error());
  Served served{std::string(asset->mime), std::move(*body)};
  // Only text/html bodies get the policy; other files are served as decompressed.
  if (asset->mime == "text/html") served.body = with_policy(std::move(served.body), policy);
  return served;
}

}  // namespace shell::wx
