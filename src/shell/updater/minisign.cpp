/*
 * Verifies update packages against minisign-format public keys and signature files, each given as
 * the base64 of the whole file. A signature is parsed into its algorithm, key id, signature bytes,
 * trusted comment and global signature, and is refused unless its key id is the key's. The
 * signature must then sign either the package's BLAKE2b-512 hash (prehashed form) or its raw bytes
 * (legacy form). Finally the global signature must sign the signature bytes with the trusted
 * comment, and that comment must name the expected version. `verify_package` reads the package
 * from a file, while `verify_bytes` takes it already in memory; both share the parsing and comment
 * checks.
 */
#include "shell/updater/minisign.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/regular_file.h"
#include "platform/utf8.h"

namespace shell::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Decoded data is never longer than its base64 text, so sizing the buffer to the input is enough.
// Spaces, tabs and line ends are skipped, any other invalid text fails, and the result is trimmed
// to the decoded length.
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
  // A final line without a line end is kept, and a trailing newline adds no empty line: "a\r\nb\n"
  // gives "a" and "b".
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

// The legacy form signs the package's bytes themselves, and libsodium checks
// them in one piece, so the whole package sits in memory. 64 MiB holds a package
// of today's bundle (some tens of MB) and is a buffer a desktop app can spare;
// minisign signs in the prehashed form by default, which reads in pieces.
constexpr std::uint64_t max_legacy_package_bytes = std::uint64_t{64} << 20;

// The parts of a minisign signature file that the checks use.
struct Signature {
  bool prehashed = false;  // "ED": it signs the package's BLAKE2b-512 hash
  std::array<unsigned char, crypto_sign_BYTES> bytes{};
  std::string comment;      // the trusted comment
  std::string global_line;  // base64 of the signature over `bytes` and `comment`
};

constexpr std::string_view malformed = "the update's signature is malformed";
constexpr std::string_view no_match = "the update's signature does not match the package";

// The lines expected are: an untrusted comment, the base64 signature, the trusted comment, and the
// base64 global signature. The decoded signature is 74 bytes: 2 algorithm bytes, an 8-byte key id
// at offset 2, and the 64-byte signature at offset 10.
std::expected<Signature, std::string> read_signature(const PublicKey& key, std::string_view base64_file) {
  auto file = from_base64(base64_file);
  if (!file) return std::unexpected(std::string(malformed));
  auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
    return std::unexpected(std::string(malformed));
  }
  auto raw = from_base64(lines[1]);
  if (!raw || raw->size() != 74) return std::unexpected(std::string(malformed));
  const std::string_view algorithm = std::string_view(*raw).substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") {
    return std::unexpected(std::string("the update's signature uses an unknown algorithm"));
  }
  // The first 8 bytes after the algorithm must equal the key's id before any cryptographic check
  // runs.
  if (std::memcmp(raw->data() + 2, key.id.data(), key.id.size()) != 0) {
    return std::unexpected(std::string("the update is signed with another key"));
  }
  Signature signature;
  signature.prehashed = algorithm == "ED";
  std::memcpy(signature.bytes.data(), raw->data() + 10, signature.bytes.size());
  signature.comment = lines[2].substr(trusted_prefix.size());
  signature.global_line = lines[3];
  return signature;
}

// Whether the signature signs `message`: the package's hash or its bytes.
bool signs(const PublicKey& key, const Signature& signature, std::string_view message) {
  // An Ed25519 detached-signature check of `message` against the key's 32 public bytes.
  return crypto_sign_verify_detached(signature.bytes.data(), bytes_of(message), message.size(), key.key.data()) == 0;
}

std::string blake2b_of(std::string_view package_bytes) {
  // An unkeyed hash of the maximum output length, 64 bytes, matching the prehashed form.
  std::string hash(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(), bytes_of(package_bytes),
                     package_bytes.size(), nullptr, 0);
  return hash;
}

std::expected<std::string, std::string> blake2b_of_file(const std::filesystem::path& package) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  // Feeds the file to the hash piece by piece, so a prehashed package never has to be held in
  // memory whole.
  auto read = platform::read_regular_pieces(
      package, [&](std::string_view piece) { crypto_generichash_update(&state, bytes_of(piece), piece.size()); });
  if (!read) return std::unexpected(read.error().text);
  std::string hash(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
  return hash;
}

// What the signature signs, read from the package file.
std::expected<std::string, std::string> signed_message_of(const Signature& signature,
                                                          const std::filesystem::path& package) {
  if (signature.prehashed) return blake2b_of_file(package);
  // The legacy form needs every byte in memory, so the read is bounded; EFBIG from that bound gets
  // its own message.
  auto bytes = platform::read_regular_file(package, max_legacy_package_bytes);
  if (!bytes && bytes.error().sys == EFBIG) {
    return std::unexpected(std::string("the update package is too large for a legacy signature"));
  }
  if (!bytes) return std::unexpected(bytes.error().text);
  return std::move(*bytes);
}

// Whether the trusted comment names this version as a whole word.
bool names_version(std::string_view comment, std::string_view version) {
  // Each word must match exactly: version "1.2" matches the word "version:1.2" but not
  // "version:1.2.1".
  const std::string wanted = "version:" + std::string(version);
  for (auto word : platform::words(comment)) {
    if (word == wanted) return true;
  }
  return false;
}

// The global signature covers the 64 signature bytes followed by the comment, which binds this
// comment to this signature. It is checked before the version, so an unsigned comment is never
// trusted for its version.
std::expected<void, std::string> check_comment(const PublicKey& key, const Signature& signature,
                                               std::string_view version) {
  auto global = from_base64(signature.global_line);
  if (!global || global->size() != crypto_sign_BYTES) return std::unexpected(std::string(malformed));
  std::string signed_part(reinterpret_cast<const char*>(signature.bytes.data()), signature.bytes.size());
  signed_part += signature.comment;
  if (crypto_sign_verify_detached(bytes_of(*global), bytes_of(signed_part), signed_part.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("the update's trusted comment is not signed by the key"));
  }
  if (!names_version(signature.comment, version)) {
    return std::unexpected("the update's signature is not for version " + std::string(version));
  }
  return {};
}

}  // namespace

std::expected<PublicKey, std::string> read_public_key(std::string_view base64_file) {
  const std::string bad = "the update public key is malformed";
  // `sodium_init` may be called repeatedly; only a negative result means the library could not
  // start.
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium could not start"));
  auto file = from_base64(base64_file);
  if (!file) return std::unexpected(bad);
  auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix)) return std::unexpected(bad);
  auto raw = from_base64(lines[1]);
  // 42 bytes: the "Ed" algorithm, an 8-byte key id at offset 2, and a 32-byte public key at offset
  // 10.
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return std::unexpected(bad);
  PublicKey key;
  std::memcpy(key.id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

// The package signature is checked before the trusted comment, so a package that does not match is
// reported as such even when the comment is also wrong.
std::expected<void, std::string> verify_package(const PublicKey& key, std::string_view signature,
                                                const std::filesystem::path& package, std::string_view version) {
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium could not start"));
  auto parsed = read_signature(key, signature);
  if (!parsed) return std::unexpected(parsed.error());
  auto message = signed_message_of(*parsed, package);
  if (!message) return std::unexpected(message.error());
  if (!signs(key, *parsed, *message)) return std::unexpected(std::string(no_match));
  return check_comment(key, *parsed, version);
}

std::expected<void, std::string> verify_bytes(const PublicKey& key, std::string_view signature,
                                              std::string_view package, std::string_view version) {
  if (sodium_init() < 0) return std::unexpected(std::string("libsodium could not start"));
  auto parsed = read_signature(key, signature);
  if (!parsed) return std::unexpected(parsed.error());
  // The bytes are already in memory, so unlike the file path the legacy form has no size bound
  // here; the prehashed form signs their hash instead.
  const std::string hash = parsed->prehashed ? blake2b_of(package) : std::string();
  const std::string_view message = parsed->prehashed ? std::string_view(hash) : package;
  if (!signs(key, *parsed, message)) return std::unexpected(std::string(no_match));
  return check_comment(key, *parsed, version);
}

}  // namespace shell::updater
