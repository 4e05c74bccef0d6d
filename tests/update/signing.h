#pragma once

// minisign test keys, made with Debian's minisign program.

#include <filesystem>
#include <string>

namespace update_test {

struct SigningKey {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  /// The configured form: base64 of the two-line public-key file.
  std::string pubkey() const;
};

/// A new key pair without a password in `dir`, files named after `name`.
SigningKey make_key(const std::filesystem::path& dir, const std::string& name);

/// Signs `file` with `trusted_comment`; answers the signature file in base64.
std::string sign(const SigningKey& key, const std::filesystem::path& file, const std::string& trusted_comment,
                 bool legacy = false);

/// The base64 of these bytes.
std::string base64(const std::string& bytes);

/// The bytes of this base64 text.
std::string unbase64(const std::string& text);

}  // namespace update_test
