/*
 * Finds the latest release by running curl against each manifest address in turn and reading the
 * JSON answer into a Manifest. fetch_latest_from has curl append a line feed and the HTTP status
 * to the body, and split_answer separates the two at the last line feed. parse_manifest keeps the
 * manifest only if version_parts can read its version. It marks the release installable when the
 * darwin-aarch64 package has an https URL and a signature that is not blank.
 */
#include "update/manifest.h"

#include "platform/json.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "update/version.h"

namespace update {
namespace {

constexpr std::string_view release_base = "https://github.com/quorvane2-recomp/quorvane2-recomp-launcher/";

// The most curl may print for one address: the manifest and the line feed and
// three-digit status that "-w" adds after it.
constexpr std::size_t max_answer_bytes = max_manifest_bytes + 4;

// Gives nothing when the key is missing, is not a string, or trims to empty.
std::optional<std::string> trimmed_text(const platform::Json& object, std::string_view key) {
  auto at = object.find(key);
  if (at == object.end() || !at->is_string()) return std::nullopt;
  auto text = platform::trim(at->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

const platform::Json* package_entry(const platform::Json& manifest) {
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return nullptr;
  auto entry = platforms->find("darwin-aarch64");
  if (entry == platforms->end() || !entry->is_object()) return nullptr;
  return &*entry;
}

struct CurlAnswer {
  std::string body;
  std::string code;
};

// Cuts at the last line feed because the body may hold its own line feeds; the status after the
// cut is trimmed. With no line feed at all, the whole output is taken as the status and the body
// is empty.
CurlAnswer split_answer(std::string_view out) {
  auto cut = out.rfind('\n');
  if (cut == std::string_view::npos) return {"", std::string(platform::trim(out))};
  return {std::string(out.substr(0, cut)), std::string(platform::trim(out.substr(cut + 1)))};
}

}  // namespace

const std::vector<std::string>& manifest_addresses() {
  static const std::vector<std::string> addresses = {
      std::string(release_base) + "releases/download/updater/latest.json",
      std::string(release_base) + "releases/latest/download/latest.json",
  };
  return addresses;
}

std::string_view releases_page() {
  static const std::string page = std::string(release_base) + "releases";
  return page;
}

std::optional<Manifest> parse_manifest(std::string_view body) {
  // Parses without exceptions: bad JSON comes back as a discarded value instead of throwing.
  auto json = platform::Json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto version = json.find("version");
  if (version == json.end() || !version->is_string()) return std::nullopt;
  Manifest manifest;
  manifest.version = std::string(strip_v(version->get_ref<const std::string&>()));
  if (!version_parts(manifest.version)) return std::nullopt;
  manifest.notes = trimmed_text(json, "notes");
  manifest.pub_date = trimmed_text(json, "pub_date");
  if (const auto* entry = package_entry(json)) {
    auto url = entry->find("url");
    if (url != entry->end() && url->is_string()) manifest.url = url->get<std::string>();
    auto signature = entry->find("signature");
    if (signature != entry->end() && signature->is_string()) manifest.signature = signature->get<std::string>();
  }
  // A missing url or signature only leaves installable false; the rest of the manifest is still
  // returned.
  manifest.installable = manifest.url && manifest.url->starts_with("https://") && manifest.signature &&
                         !platform::trim(*manifest.signature).empty();
  return manifest;
}

std::expected<std::optional<Manifest>, std::string> fetch_latest_from(const std::vector<std::string>& addresses) {
  std::optional<std::string> last_error;
  for (const auto& address : addresses) {
    platform::Command curl("curl", {"-sSL", "--max-time", "8", "-H", "Accept: application/json", "-H",
                                    "User-Agent: quorvane2-recomp-launcher", "-w", "\n%{http_code}", address});
    curl.out = platform::Output::pipe();
    curl.err = platform::Output::pipe();
    auto ran = platform::run_capture(std::move(curl), max_answer_bytes);
    // A curl that could not be started ends the search at once, and the remaining addresses are
    // not tried.
    if (!ran) return std::unexpected("curl: " + ran.error().text);
    if (ran->too_long) {
      last_error = "the release manifest is too large: " + address;
      continue;
    }
    auto answer = split_answer(platform::utf8_lossy(ran->out));
    // 200 with a readable manifest returns it. 404 means that address has no release and leaves
    // last_error as it was. 000 or no code means curl got no answer, so its stderr becomes the
    // error.
    if (answer.code == "200") {
      if (auto manifest = parse_manifest(answer.body)) return manifest;
      last_error = "unexpected answer from GitHub";
    } else if (answer.code == "404") {
      // keeps the last error
    } else if (answer.code == "000" || answer.code.empty()) {
      last_error = std::string(platform::trim(platform::utf8_lossy(ran->err)));
    } else {
      last_error = "GitHub answered HTTP " + answer.code;
    }
  }
  // An error from any address wins over "no release"; nothing is returned only when no address set
  // an error. Example: 404 then 404 gives nullopt, while 503 then 404 keeps the HTTP 503 text.
  if (last_error) return std::unexpected(*last_error);
  return std::nullopt;
}

std::expected<std::optional<Manifest>, std::string> fetch_latest() { return fetch_latest_from(manifest_addresses()); }

}  // namespace update
