/*
 * Wraps the minisign command-line tool and OpenSSL's base64 block coding for the update tests.
 * make_key writes a key pair with no password into two files, and sign signs a file and verifies
 * the result with the public key before returning the signature file as base64. pubkey returns the
 * public-key file as base64. A failing tool run is recorded as a non-fatal test failure, so each
 * function still returns its value.
 */
#include "tests/update/signing.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include "testkit.h"

namespace update_test {

std::string base64(const std::string& bytes) {
  // EVP_EncodeBlock writes 4 characters per started group of 3 bytes plus a closing NUL, so 5
  // bytes need 4*2+1 = 9; the resize to n drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string unbase64(const std::string& text) {
  // EVP_DecodeBlock yields 3 bytes per 4 characters and counts padding as zero bytes, so the
  // trailing '=' are subtracted below: "YQ==" gives 3, minus 2 pads, 1 byte. A -1 for bad text
  // leaves an empty result.
  std::string out(3 * (text.size() / 4) + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  EXPECT_GE(n, 0);
  out.resize(static_cast<size_t>(std::max(n, 0)));
  size_t pad = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++pad;
  out.resize(out.size() - pad);
  return out;
}

std::string SigningKey::pubkey() const { return base64(testkit::read_text(public_file)); }

SigningKey make_key(const std::filesystem::path& dir, const std::string& name) {
  SigningKey key{dir / (name + ".pub"), dir / (name + ".key")};
  // -W skips the password and -f overwrites existing key files.
  auto made =
      testkit::run({"minisign", "-G", "-W", "-f", "-p", key.public_file.string(), "-s", key.secret_file.string()});
  EXPECT_EQ(made.code, 0) << made.err;
  return key;
}

std::string sign(const SigningKey& key, const std::filesystem::path& file, const std::string& trusted_comment,
                 bool legacy) {
  const auto signature = file.string() + ".minisig";
  std::vector<std::string> args = {"minisign", "-S",      "-s", key.secret_file.string(), "-m", file.string(),
                                   "-x",       signature, "-t", trusted_comment};
  // -l asks minisign for its legacy signature form.
  if (legacy) args.push_back("-l");
  auto signed_ = testkit::run(args);
  EXPECT_EQ(signed_.code, 0) << signed_.err;
  // Verifies at once with the public key, so a bad key or signature fails here, in the helper.
  auto verified =
      testkit::run({"minisign", "-V", "-q", "-p", key.public_file.string(), "-m", file.string(), "-x", signature});
  EXPECT_EQ(verified.code, 0) << verified.err;
  return base64(testkit::read_text(signature));
}

}  // namespace update_test
