// The release manifest ("latest.json"), as the update check and the update
// service read it: a release is installable only with an https package and a
// signature.

#include "fuzz_target.h"
#include "platform/json.h"
#include "platform/utf8.h"
#include "shell/updater/service.h"
#include "update/manifest.h"
#include "update/version.h"

namespace {

// The version the update service is told is running; newer releases are judged against it.
constexpr std::string_view running = "0.2.23";

bool has_https_package(const std::optional<std::string>& url, const std::optional<std::string>& signature) {
  return url && url->starts_with("https://") && signature && !platform::trim(*signature).empty();
}

// Reads the same body through both the manifest parser and the update service, then checks that
// their answers agree.
void check_manifest(std::string_view body) {
  const auto manifest = update::parse_manifest(body);
  const auto pending = shell::updater::pending_update(body, running);
  if (!manifest) {
    // When the parser refuses the body, the service must refuse it too, with error text.
    fuzz::require(!pending.has_value() && !pending.error().text.empty(), "an unreadable manifest is an error");
    return;
  }
  fuzz::require(update::version_parts(manifest->version).has_value(), "the version is readable");
  fuzz::require(!manifest->version.starts_with('v'), "the version has no leading v");
  // notes and pub_date are optional, but when present each must be non-empty and equal to its
  // trimmed self.
  for (const auto& text : {manifest->notes, manifest->pub_date}) {
    fuzz::require(!text || (!text->empty() && platform::trim(*text) == *text), "notes and date are trimmed");
  }
  fuzz::require(manifest->installable == has_https_package(manifest->url, manifest->signature),
                "installable only with an https package and a signature");

  const bool newer = update::is_newer(manifest->version, running);
  // pending has three outcomes: an error, an empty result meaning no update, or a found release.
  if (!pending) {
    // The service may refuse only a newer release that lacks an installable package, and must say
    // why.
    fuzz::require(newer && !manifest->installable && !pending.error().text.empty(), "a refused release is explained");
  } else if (!*pending) {
    fuzz::require(!newer, "nothing found only when not newer");
  } else {
    const auto& found = **pending;
    fuzz::require(newer && manifest->installable, "the service offers only a newer installable release");
    fuzz::require(found.url.starts_with("https://") && !platform::trim(found.signature).empty(),
                  "the service's package is https and signed");
    fuzz::require(found.version == manifest->version, "the service's version is the manifest's");
  }
  // Passing the manifest's own version as the running one must always give an empty result, never
  // an error.
  const auto same = shell::updater::pending_update(body, manifest->version);
  fuzz::require(same.has_value() && !*same, "the running version is not an update");
}

// Builds a manifest with a single darwin-aarch64 platform entry, dumped with two-space
// indentation.
std::string manifest_text(std::string_view version, std::string_view url, std::string_view signature) {
  platform::Json manifest = {{"version", version},
                             {"notes", "Fixes.\n"},
                             {"pub_date", "2026-05-01T10:00:00Z"},
                             {"platforms", {{"darwin-aarch64", {{"url", url}, {"signature", signature}}}}}};
  return manifest.dump(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_manifest(fuzz::bytes(data, size));
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  const std::string url =
      "https://github.com/quorvane2-recomp/quorvane2-recomp-launcher/releases/download/v0.3.0/q.tar.gz";
  // Seeds cover a leading v, a prerelease with build metadata over http, a doubled v with a blank
  // signature, the running version itself, an uppercase scheme without a signature, and wrong JSON
  // types.
  return {
      manifest_text("v0.3.0", url, "dW50cnVzdGVkIGNvbW1lbnQ6"),
      manifest_text("0.3.0-rc.1+b5", "http://example.com/q.tar.gz", "c2ln"),
      manifest_text("vv1.0", url, " \n"),
      manifest_text("0.2.23", url, "c2ln"),
      R"({"version": " v2 ", "platforms": {"darwin-aarch64": {"url": "HTTPS://x"}, "linux": {}}})",
      R"({"version": 3, "notes": ["x"]})",
  };
}
