#include "shell/updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/utf8.h"

namespace shell::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

std::optional<std::string> from_base64(std::string_view text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        " \t\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The file's lines without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::array<unsigned char, crypto_generichash_BYTES_MAX> blake2b_of(std::string_view package_bytes) {
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), bytes_of(package_bytes), package_bytes.size(), nullptr, 0);
  return hash;
}

// Whether the trusted comment names this version as a whole word.
bool names_version(std::string_view comment, std::string_view version) {
  const std::string wanted = "version:" + std::string(version);
  for (auto word : platform::words(comment)) {
    if (word == wanted) return true;
  }
  return false;
}

}  // namespace

std::expected<PublicKey, std::string> read_public_key(std::string_view base64_file) {
  const std::string bad = "the update public key is malformed";
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium could not start"));
  auto file = from_base64(base64_file);
  if (!file) return std::unexpected(bad);
  auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix)) return std::unexpected(bad);
  auto raw = from_base64(lines[1]);
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return std::unexpected(bad);
  PublicKey key;
  std::memcpy(key.id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::expected<void, std::string> verify_package(const PublicKey& key, std::string_view signature,
                                                const std::filesystem::path& package, std::string_view version) {
  auto bytes = platform::read_file(package);
  if (!bytes) return std::unexpected(bytes.error().text);
  return verify_bytes(key, signature, *bytes, version);
}

std::expected<void, std::string> verify_bytes(const PublicKey& key, std::string_view signature,
                                              std::string_view package, std::string_view version) {
  const std::string malformed = "the update's signature is malformed";
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium could not start"));
  auto file = from_base64(signature);
  if (!file) return std::unexpected(malformed);
  auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
    return std::unexpected(malformed);
  }
  auto raw = from_base64(lines[1]);
  if (!raw || raw->size() != 74) return std::unexpected(malformed);
  const std::string_view algorithm = std::string_view(*raw).substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") {
    return std::unexpected(std::string("the update's signature uses an unknown algorithm"));
  }
  if (std::memcmp(raw->data() + 2, key.id.data(), key.id.size()) != 0) {
    return std::unexpected(std::string("the update is signed with another key"));
  }
  const auto* sig = bytes_of(*raw) + 10;

  int checked = -1;
  if (algorithm == "ED") {
    auto hash = blake2b_of(package);
    checked = crypto_sign_verify_detached(sig, hash.data(), hash.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(sig, bytes_of(package), package.size(), key.key.data());
  }
  if (checked != 0) return std::unexpected(std::string("the update's signature does not match the package"));

  const std::string_view comment = lines[2].substr(trusted_prefix.size());
  auto global = from_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return std::unexpected(malformed);
  std::string signed_part(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  signed_part += comment;
  if (crypto_sign_verify_detached(bytes_of(*global), bytes_of(signed_part), signed_part.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("the update's trusted comment is not signed by the key"));
  }
  if (!names_version(comment, version)) {
    return std::unexpected("the update's signature is not for version " + std::string(version));
  }
  return {};
}

}  // namespace shell::updater
