// The update service's minisign check: the public key, the signature file and
// the package. Only the signatures made by minisign below verify, with their
// key, package and version; nothing the fuzzer makes of them does.
//
// Input: a mode byte, then the key file, the signature file and the version,
// each ended by a NUL byte, then the package. With an even mode byte the two
// files are given as they are and base64-encoded here; with an odd one they are
// given in base64 already.

#include <sodium.h>

#include <array>

#include "fuzz_target.h"
#include "shell/updater/minisign.h"

namespace {

// Made with `minisign -G -W`, then `minisign -S -t COMMENT` (with `-l` for the legacy one).
constexpr std::string_view public_key_file =
    "untrusted comment: minisign public key 5C9B3448316E5BF3\n"
    "RWTzW24xSDSbXD21w0P4Ei0cgtfAujnxhX9DE9qNVbQmpTcTA1G2uPbY\n";
constexpr std::string_view signed_package = "quORVANE 2 update package\n";
constexpr std::string_view hashed_signature =
    "untrusted comment: signature from minisign secret key\n"
    "RUTzW24xSDSbXMYGBRAG0Gw5g90N7n5YBKqX6TLlluspkWaAsBuT16vFsfe9dQhCbdi9eRZQw4nert6v3jOsklKDg8Inu357Cw4=\n"
    "trusted comment: timestamp:1700000000 file:quorvane2.app.tar.gz version:2.1.0\n"
    "PCMYCDNCdlaXhAKotl4NSfUIb/Xn8Epcdq8Gd9KI6aU+icdEB2ZMH0duksm1DExhBrv2jyB52EbIf75RcNCuAw==\n";
constexpr std::string_view legacy_signature =
    "untrusted comment: signature from minisign secret key\n"
    "RWTzW24xSDSbXLH7YSIhjNmcx5X7DY8hGMkTOqAs13CCrGKyOSx0u7WDLlJJiIMBXi+7zeYVJUvbWj3O4v4FTSQd7NKtebq+DAQ=\n"
    "trusted comment: timestamp:1700000000 file:quorvane2.app.tar.gz version:2.0.9\n"
    "gcZ14v4bjwwLrkG2Ooouk62KYlxaNIAKitDSjKPWxkVtRBMMcz1Wy1fWHD8nrhMDDaHmxt19D5TPH1Pma7+7Dg==\n";

std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

// The next NUL-ended field of `rest`; the whole rest when no NUL is left.
std::string_view field(std::string_view& rest) {
  const auto end = rest.find('\0');
  const auto value = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return value;
}

shell::updater::PublicKey our_key() {
  auto key = shell::updater::read_public_key(base64(public_key_file));
  fuzz::require(key.has_value(), "the embedded public key reads");
  return *key;
}

std::string seed(char mode, std::string_view key, std::string_view signature, std::string_view version,
                 std::string_view package) {
  std::string input(1, mode);
  for (auto part : {key, signature, version}) (input += part) += '\0';
  return input + std::string(package);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::bytes(data, size);
  if (rest.empty()) return 0;
  const bool encoded = (rest.front() & 1) != 0;
  rest.remove_prefix(1);
  const std::string key_text(field(rest));
  const std::string signature_text(field(rest));
  const std::string_view version = field(rest);
  const std::string_view package = rest;

  static const auto ours = our_key();
  const auto key = shell::updater::read_public_key(encoded ? key_text : base64(key_text));
  if (!key) {
    fuzz::require(!key.error().empty(), "a refused key has a message");
    return 0;
  }
  const auto verified =
      shell::updater::verify_bytes(*key, encoded ? signature_text : base64(signature_text), package, version);
  if (!verified) {
    fuzz::require(!verified.error().empty(), "a refused signature has a message");
    return 0;
  }
  // The key id is a label that no signature covers: the same key under another
  // id, named by both files, verifies as well.
  fuzz::require(key->key == ours.key, "only our key verifies");
  fuzz::require(package == signed_package, "only the signed package verifies");
  fuzz::require(version == "2.1.0" || version == "2.0.9", "only a signed version verifies");
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  const std::array<std::uint8_t, 74> zero_signature{'E', 'D'};
  const std::string zero_key_line = base64(std::string("Ed") + std::string(40, '\0'));
  const std::string zero_signature_file =
      "untrusted comment: x\n" +
      base64(std::string_view(reinterpret_cast<const char*>(zero_signature.data()), zero_signature.size())) +
      "\ntrusted comment: version:1\n" + base64(std::string(64, '\0')) + "\n";
  return {
      seed(0, public_key_file, hashed_signature, "2.1.0", signed_package),
      seed(0, public_key_file, legacy_signature, "2.0.9", signed_package),
      seed(1, base64(public_key_file), base64(hashed_signature), "2.1.0", signed_package),
      seed(0, public_key_file, hashed_signature, "2.1.0", "quORVANE 2 update package!\n"),
      seed(0, "untrusted comment: zero\n" + zero_key_line + "\n", zero_signature_file, "1", ""),
  };
}
