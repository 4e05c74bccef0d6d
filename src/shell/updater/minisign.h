#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace shell::updater {

/// A minisign public key: its 8-byte id and the Ed25519 key.
struct PublicKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

/// Reads the configured key: base64 of the two-line public-key file.
std::expected<PublicKey, std::string> read_public_key(std::string_view base64_file);

/// Checks the package against `signature` (base64 of a minisign signature file):
/// the key id, the signature over the file ("ED": its BLAKE2b-512 hash, read in
/// pieces; legacy "Ed": the bytes, refused over 64 MiB as they are held whole),
/// the signed trusted comment, and "version:{version}" in it.
std::expected<void, std::string> verify_package(const PublicKey& key, std::string_view signature,
                                                const std::filesystem::path& package, std::string_view version);

/// `verify_package` over the package's bytes.
std::expected<void, std::string> verify_bytes(const PublicKey& key, std::string_view signature,
                                              std::string_view package, std::string_view version);

}  // namespace shell::updater
