/*
 * Runs the real update service against the loopback HttpsServer and temporary bundles. SetUp makes
 * the server, a signing key, an old bundle in Applications whose program prints "old", and a
 * snapshot of that folder. It also packs a new bundle whose program prints "new" and which holds a
 * Current symlink. publish() serves a package and a manifest at /latest.json. service() builds a
 * Service whose first address, /updater/latest.json, answers 404 unless a test serves it.
 * install() runs the check and then the download and install, counting chunks and finished
 * downloads. Other tests call download_to, verify_package, swap_bundle and clear_leftovers
 * directly, and expect_old_bundle_untouched confirms that a refusal left the old bundle as it was.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/json.h"
#include "core/app.h"
#include "core/app_state.h"
#include "core/runtime.h"
#include "shell/headless/headless_shell.h"
#include "shell/updater/minisign.h"
#include "shell/updater/service.h"
#include "update/install.h"
#include "tests/update/bundle_fixture.h"

namespace {

using namespace update_test;
using shell::updater::Service;
using shell::updater::SwapSteps;

class UpdateServiceTest : public testkit::SandboxTest {
 protected:
  void SetUp() override {
    work = sandbox.root() / "work";
    fs::create_directories(work);
    server = std::make_unique<HttpsServer>(work);
    key = make_key(work, "project");

    bundle = sandbox.root() / "Applications" / "Q.app";
    write_program(bundle / program_in_bundle, "#!/bin/sh\necho old\n");
    fs::create_directories(bundle / "Contents" / "Resources");
    testkit::write_text(bundle / "Contents" / "Resources" / "old.txt", "old");
    // Taken once, after the old bundle is built; every refused install must leave the folder
    // matching it.
    before = snapshot(bundle.parent_path());
    // Tests change timeout or max_download here before calling service(), which hands `http` to
    // the Service it builds.
    http.ca_file = server->ca_file();

    auto next = work / "next" / "Q.app";
    write_program(next / program_in_bundle, "#!/bin/sh\necho new\n");
    fs::create_directories(next / "Contents" / "Resources");
    testkit::write_text(next / "Contents" / "Resources" / "new.txt", "new");
    // A relative link inside the bundle; the first test reads new.txt through it after the swap.
    fs::create_directory_symlink("Resources", next / "Contents" / "Current");
    package = work / "good.tar.gz";
    tar_app(next, package);
  }

  // Serves `bytes` as the package of version `version` with this signature.
  void publish(const std::string& version, const std::string& bytes, const std::string& signature,
               const std::string& url = "", Delivery delivery = Delivery::whole) {
    // The package is always at /pkg.tar.gz; a non-empty `url` makes the manifest point somewhere
    // else.
    server->serve("/pkg.tar.gz", bytes, 200, delivery);
    platform::Json manifest = {
        {"version", version},
        {"platforms",
         {{"darwin-aarch64", {{"url", url.empty() ? server->url("/pkg.tar.gz") : url}, {"signature", signature}}}}}};
    server->serve("/latest.json", manifest.dump());
  }

  Service service(SwapSteps steps = SwapSteps::system()) {
    shell::updater::Settings settings{
        {server->url("/updater/latest.json"), server->url("/latest.json")}, key.pubkey(), server->ca_file()};
    // The running version is 0.2.23, so only a manifest version above it counts as an update.
    shell::updater::Target target{"0.2.23", bundle, bundle / program_in_bundle};
    return Service(settings, target, http, std::move(steps));
  }

  // A package of about 2 MiB (a tar of a bundle with 2 MiB of noise in it).
  fs::path big_package() {
    auto big = work / "big" / "Q.app";
    write_program(big / program_in_bundle, "#!/bin/sh\necho new\n");
    fs::create_directories(big / "Contents" / "Resources");
    // 2 << 20 is 2 MiB of 'n'. The archive is a plain tar, not gzipped.
    testkit::write_text(big / "Contents" / "Resources" / "noise.bin", std::string(2 << 20, 'n'));
    auto made = work / "big.tar";
    auto tarred = testkit::run({"tar", "-C", big.parent_path().string(), "-cf", made.string(), "Q.app"});
    EXPECT_EQ(tarred.code, 0) << tarred.err;
    return made;
  }

  // Checks and installs; the service's error text, or "" on success.
  std::string install(Service service) {
    // Reset so each install's counts stand alone.
    received = 0;
    announced.reset();
    downloaded_calls = 0;
    auto found = service.check();
    if (!found) return "check: " + found.error();
    if (!*found) return "no update";
    auto done = service.download_and_install(
        **found,
        [&](std::uint64_t length, std::optional<std::uint64_t> total) {
          received += length;
          announced = total;
          // Fails the test if a chunk comes after on_downloaded.
          EXPECT_EQ(downloaded_calls, 0) << "a chunk after the download finished";
        },
        [&] { ++downloaded_calls; });
    return done ? "" : done.error();
  }

  void expect_old_bundle_untouched() {
    EXPECT_EQ(snapshot(bundle.parent_path()), before);
    auto ran = testkit::run({(bundle / program_in_bundle).string()});
    EXPECT_EQ(ran.out, "old\n");
  }

  fs::path work;
  std::unique_ptr<HttpsServer> server;
  SigningKey key;
  fs::path bundle;
  fs::path package;
  shell::updater::HttpOptions http;
  std::map<std::string, std::string> before;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> announced;
  int downloaded_calls = 0;
};

TEST_F(UpdateServiceTest, GoodPackageReplacesTheBundle) {
  // The manifest version "v0.3.0" is accepted, and the signature's trusted comment carries
  // version:0.3.0 among other fields.
  publish("v0.3.0", testkit::read_text(package), sign(key, package, "timestamp:1 file:good.tar.gz version:0.3.0"));
  EXPECT_EQ(install(service()), "");
  EXPECT_EQ(testkit::run({(bundle / program_in_bundle).string()}).out, "new\n");
  EXPECT_EQ(testkit::read_text(bundle / "Contents" / "Current" / "new.txt"), "new");
  EXPECT_FALSE(fs::exists(bundle / "Contents" / "Resources" / "old.txt"));
  // Only the bundle is left beside it: no download, incoming or previous folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator()), 1);
  // The bytes seen match the package size, and since Delivery::whole announces a length, the
  // announced total matches too.
  EXPECT_EQ(received, fs::file_size(package));
  EXPECT_EQ(announced, fs::file_size(package));
  EXPECT_EQ(downloaded_calls, 1);
}

TEST_F(UpdateServiceTest, LegacySignatureAndUnannouncedSize) {
  // The last argument to sign asks for the legacy signature form, and chunked delivery leaves the
  // total unknown.
  publish("0.3.0", testkit::read_text(package), sign(key, package, "version:0.3.0", true), "", Delivery::no_length);
  EXPECT_EQ(install(service()), "");
  EXPECT_EQ(testkit::run({(bundle / program_in_bundle).string()}).out, "new\n");
  EXPECT_EQ(announced, std::nullopt);
  EXPECT_EQ(received, fs::file_size(package));
}

TEST_F(UpdateServiceTest, NothingNewerIsNoUpdate) {
  // A version equal to the running one is no update, and so is a 404 from both addresses.
  publish("0.2.23", testkit::read_text(package), sign(key, package, "version:0.2.23"));
  EXPECT_EQ(install(service()), "no update");
  server->serve("/latest.json", "", 404);
  EXPECT_EQ(install(service()), "no update");
  expect_old_bundle_untouched();
}

// An unreadable manifest sends the check on to the next address; a readable one
// that refuses its release ends the check there.
TEST_F(UpdateServiceTest, OnlyAnUnreadableManifestSendsTheCheckOn) {
  publish("0.3.0", testkit::read_text(package), sign(key, package, "version:0.3.0"));
  // Broken JSON at the first address sends the check on to /latest.json, which installs.
  server->serve("/updater/latest.json", "{ not a manifest");
  EXPECT_EQ(install(service()), "");
  EXPECT_EQ(testkit::run({(bundle / program_in_bundle).string()}).out, "new\n");

  platform::Json refused = {
      {"version", "0.4.0"},
      {"platforms", {{"darwin-aarch64", {{"url", "http://127.0.0.1:1/pkg.tar.gz"}, {"signature", "c2ln"}}}}}};
  // A readable manifest that refuses its release ends the check at the first address, even though
  // /latest.json still offers a good one.
  server->serve("/updater/latest.json", refused.dump());
  EXPECT_EQ(install(service()), "check: the update address is not https: http://127.0.0.1:1/pkg.tar.gz");

  // A JSON array at both addresses gives the "not readable" error rather than "no update".
  server->serve("/latest.json", "[]");
  server->serve("/updater/latest.json", "[]");
  EXPECT_EQ(install(service()), "check: the release manifest is not readable");
}

TEST_F(UpdateServiceTest, RefusedPackagesSwapNothing) {
  const auto bytes = testkit::read_text(package);
  const auto good = sign(key, package, "version:0.3.0");
  auto other = make_key(work, "other");

  auto flipped = bytes;
  // Flips the lowest bit of the middle byte, so the package no longer matches its signature.
  flipped[flipped.size() / 2] ^= 0x01;

  auto edited = unbase64(good);
  // 13 is the length of "version:0.3.0". Changing the trusted comment inside the decoded signature
  // and encoding it again leaves a comment the key never signed.
  edited.replace(edited.find("version:0.3.0"), 13, "version:0.3.1");

  struct Case {
    std::string name;
    std::string bytes;
    std::string signature;
    std::string url;
    std::string error;
  };
  // "0.3.00" is refused for 0.3.0, so the version in the comment must match the manifest's
  // exactly. A blank signature makes the release not installable, so the check reports no package.
  const Case cases[] = {
      {"flipped byte", flipped, good, "", "the update's signature does not match the package"},
      {"another key", bytes, sign(other, package, "version:0.3.0"), "", "the update is signed with another key"},
      {"edited comment", bytes, base64(edited), "", "the update's trusted comment is not signed by the key"},
      {"another version", bytes, sign(key, package, "version:0.3.00"), "",
       "the update's signature is not for version 0.3.0"},
      {"no version", bytes, sign(key, package, "timestamp:1 file:good.tar.gz"), "",
       "the update's signature is not for version 0.3.0"},
      {"not base64", bytes, "%%%", "", "the update's signature is malformed"},
      {"http address", bytes, good, "http://127.0.0.1:1/pkg.tar.gz",
       "check: the update address is not https: http://127.0.0.1:1/pkg.tar.gz"},
      {"blank signature", bytes, " \n", "", "check: the release has no package for this machine"},
  };
  for (const auto& c : cases) {
    // Each case publishes over the one before it, and the old bundle must still be intact
    // afterwards.
    publish("0.3.0", c.bytes, c.signature, c.url);
    EXPECT_EQ(install(service()), c.error) << c.name;
    expect_old_bundle_untouched();
  }
}

TEST_F(UpdateServiceTest, UnsafePackagesSwapNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"absolute", "leaves the bundle"},
      {"dotdot", "leaves the bundle"},
      {"link out", "is a link that leaves the bundle"},
      {"link up", "is a link that leaves the bundle"},
      {"hard link", "is a hard link"},
      {"fifo", "is a special file"},
      {"device", "is a special file"},
      {"setuid", "has a set-id bit"},
      {"setgid", "has a set-id bit"},
      {"two apps", "is not inside one \"*.app\" folder"},
      {"no app", "is not inside one \"*.app\" folder"},
      {"no program", "has no program at Contents/MacOS/quorvane2-recomp"},
      {"program not executable", "has no program at Contents/MacOS/quorvane2-recomp"},
  };
  std::vector<std::pair<std::string, fs::path>> packages;
  // hostile_packages writes one archive per kind to these numbered paths, in the same order as
  // `cases`.
  for (const auto& [kind, why] : cases) {
    packages.emplace_back(kind, work / ("hostile-" + std::to_string(packages.size()) + ".tar.gz"));
  }
  hostile_packages(packages);
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const auto& [kind, why] = cases[i];
    const fs::path& hostile = packages[i].second;
    publish("0.3.0", testkit::read_text(hostile), sign(key, hostile, "version:0.3.0"));
    auto error = install(service());
    // The error only has to contain `why`, since it carries more text around it.
    EXPECT_NE(error.find(why), std::string::npos) << kind << ": " << error;
    expect_old_bundle_untouched();
  }
  // The "absolute" case must not have written its file outside the bundle.
  EXPECT_FALSE(fs::exists("/tmp/q2-update-absolute"));
}

TEST_F(UpdateServiceTest, DownloadCutHalfwayKeepsTheOldBundle) {
  const auto big = big_package();
  publish("0.3.0", testkit::read_text(big), sign(key, big, "version:0.3.0"), "", Delivery::cut_halfway);
  auto error = install(service());
  // A dropped connection is a download failure, and on_downloaded is never called.
  EXPECT_TRUE(error.starts_with("the download failed: ")) << error;
  EXPECT_EQ(downloaded_calls, 0);
  expect_old_bundle_untouched();
}

TEST_F(UpdateServiceTest, StalledDownloadTimesOut) {
  const auto big = big_package();
  publish("0.3.0", testkit::read_text(big), sign(key, big, "version:0.3.0"), "", Delivery::stall_halfway);
  // The server stalls after half the body, so the one-second timeout ends a download that has
  // already received bytes; received is checked to be above zero.
  http.timeout = std::chrono::seconds(1);
  auto error = install(service());
  EXPECT_TRUE(error.starts_with("the download failed: ")) << error;
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;
  EXPECT_GT(received, 0u);
  EXPECT_EQ(downloaded_calls, 0);
  expect_old_bundle_untouched();
}

// Sizes around a 1 MiB bound, announced or not: an announced size over it is
// refused before the first byte, the bytes of an unannounced one stop at it.
TEST_F(UpdateServiceTest, DownloadStopsAtItsBound) {
  // 1 << 20 is 1 MiB, which the error text shows as "1 MiB".
  constexpr std::uint64_t bound = 1 << 20;
  http.max_download = bound;
  struct Case {
    std::string name;
    std::uint64_t size;
    Delivery delivery;
    bool fits;
  };
  const Case cases[] = {
      {"announced, at the bound", bound, Delivery::whole, true},
      {"unannounced, at the bound", bound, Delivery::no_length, true},
      {"announced, one byte over", bound + 1, Delivery::whole, false},
      {"unannounced, one byte over", bound + 1, Delivery::no_length, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    server->serve("/blob", std::string(c.size, 'b'), 200, c.delivery);
    const auto file = work / ("blob-" + std::to_string(index++));
    std::uint64_t got = 0;
    auto done = shell::updater::download_to(server->url("/blob"), file, http,
                                            [&](std::uint64_t length, std::optional<std::uint64_t>) { got += length; });
    if (c.fits) {
      EXPECT_TRUE(done) << c.name << ": " << done.error();
      EXPECT_EQ(got, c.size) << c.name;
      EXPECT_EQ(fs::file_size(file), c.size) << c.name;
      continue;
    }
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error(), "the update package is larger than 1 MiB") << c.name;
    // A refused download leaves no more than the bound on disk. When the size is announced, the
    // refusal comes before any chunk is reported.
    EXPECT_LE(fs::file_size(file), bound) << c.name;
    if (c.delivery == Delivery::whole) {
      EXPECT_EQ(got, 0u) << c.name;
    }
  }
}

// The service refuses a package over its bound and keeps nothing of it: the
// default bound against a server announcing 3 GiB, a small bound against one
// that announces nothing.
TEST_F(UpdateServiceTest, PackageOverTheBoundLeavesNothingBeside) {
  const auto big = big_package();
  const auto signature = sign(key, big, "version:0.3.0");

  publish("0.3.0", "", signature, "", Delivery::huge);
  // The server announces 3 GiB, so the default bound refuses it from the announced size before any
  // chunk arrives, and the error names the bound as 512 MiB.
  EXPECT_EQ(install(service()), "the update package is larger than 512 MiB");
  EXPECT_EQ(received, 0u);
  expect_old_bundle_untouched();

  publish("0.3.0", testkit::read_text(big), signature, "", Delivery::no_length);
  // Set after publish but before service() builds the Service, so this install uses the 1 MiB
  // bound; received stays within it.
  http.max_download = 1 << 20;
  EXPECT_EQ(install(service()), "the update package is larger than 1 MiB");
  EXPECT_LE(received, 1u << 20);
  EXPECT_EQ(downloaded_calls, 0);
  expect_old_bundle_untouched();
}

// Only the legacy form holds the package in memory, so only it has a bound;
// the files are sparse.
TEST_F(UpdateServiceTest, LegacySignatureIsRefusedOverItsBound) {
  // 64 << 20 is 64 MiB. Each file starts with "start" and is then resized to the case's size.
  constexpr std::uint64_t bound = 64 << 20;
  const auto public_key = shell::updater::read_public_key(key.pubkey());
  ASSERT_TRUE(public_key);
  struct Case {
    std::string name;
    std::uint64_t size;
    bool legacy;
    std::string error;
  };
  const Case cases[] = {
      {"legacy at the bound", bound, true, ""},
      {"legacy one byte over", bound + 1, true, "the update package is too large for a legacy signature"},
      {"prehashed one byte over", bound + 1, false, ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    const auto file = work / ("large-" + std::to_string(index++));
    testkit::write_text(file, "start");
    fs::resize_file(file, c.size);
    const auto signature = sign(key, file, "version:0.3.0", c.legacy);
    auto verified = shell::updater::verify_package(*public_key, signature, file, "0.3.0");
    EXPECT_EQ(verified ? "" : verified.error(), c.error) << c.name;
  }
}

TEST_F(UpdateServiceTest, FailureAtEachSwapStepKeepsTheOldBundle) {
  publish("0.3.0", testkit::read_text(package), sign(key, package, "version:0.3.0"));
  const auto real = SwapSteps::system();
  // Makes a step that returns the given error number without touching the disk.
  auto fail_with = [](int err) { return [err](const fs::path&, const fs::path&) { return err; }; };
  auto rename_failing_at = [&](int call) {
    auto count = std::make_shared<int>(0);
    return [&, call, count](const fs::path& from, const fs::path& to) {
      // All copies of the lambda share `count`, so exactly the rename numbered `call` fails with
      // EACCES and the others really rename.
      return ++*count == call ? EACCES : real.rename(from, to);
    };
  };
  // Each SwapSteps is an exchange step followed by a rename step. The first case refuses the
  // exchange, and the other two fail the first or the second rename.
  const std::pair<std::string, SwapSteps> cases[] = {
      {"exchange refused", {fail_with(EACCES), real.rename}},
      {"old app not moved aside", {fail_with(ENOTSUP), rename_failing_at(1)}},
      {"new app not put in place", {fail_with(EINVAL), rename_failing_at(2)}},
  };
  for (const auto& [name, steps] : cases) {
    // Each case builds a fresh failing step, so every rename count starts at zero.
    auto error = install(service(steps));
    EXPECT_TRUE(error.starts_with("the update could not ")) << name << ": " << error;
    expect_old_bundle_untouched();
  }
  // Without exchange, two renames still install it.
  EXPECT_EQ(install(service({fail_with(ENOTSUP), real.rename})), "");
  // After the exchange was reported unsupported, the install still worked, and the folder holds
  // only the bundle.
  EXPECT_EQ(testkit::run({(bundle / program_in_bundle).string()}).out, "new\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(UpdateServiceTest, SwapPutsTheOldBundleBackWhenTheSecondRenameFails) {
  const auto paths = shell::updater::SwapPaths::beside(bundle);
  auto next = work / "next" / "Q.app";
  const auto real = SwapSteps::system();
  int renames = 0;
  SwapSteps steps{
      [](const fs::path&, const fs::path&) { return ENOTSUP; },
      [&](const fs::path& from, const fs::path& to) { return ++renames == 2 ? EXDEV : real.rename(from, to); }};
  auto swapped = shell::updater::swap_bundle(paths, next, steps);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(renames, 3);  // aside, in place (failed), back
  expect_old_bundle_untouched();
  EXPECT_TRUE(fs::exists(next / program_in_bundle));
}

TEST_F(UpdateServiceTest, LeftoversOfAnEarlierInstallAreCleared) {
  // An install cut off between its two renames: the old app waits in ".previous".
  fs::rename(bundle, bundle.parent_path() / ".Q.app.previous");
  fs::create_directories(bundle.parent_path() / ".Q.app.incoming" / "R.app");
  testkit::write_text(bundle.parent_path() / ".Q.app.download", "partial");
  publish("0.2.0", testkit::read_text(package), sign(key, package, "version:0.2.0"));
  shell::updater::clear_leftovers(shell::updater::SwapPaths::beside(bundle));
  expect_old_bundle_untouched();
}

TEST_F(UpdateServiceTest, InstallCommandReplacesTheBundleOnceUntilRestart) {
  publish("0.3.0", testkit::read_text(package), sign(key, package, "version:0.3.0"));
  shell::HeadlessShell headless;
  core::AppState state;
  core::Runtime runtime{1, 1};
  core::App app{headless, state, runtime};
  // The factory wraps service(), so each install_update builds a new Service against the same
  // server and bundle.
  headless.set_update_factory([this]() -> std::expected<std::unique_ptr<core::UpdateService>, std::string> {
    return std::make_unique<Service>(service());
  });
  const update::InstallEnv env{[] { return std::chrono::steady_clock::now(); },
                               [] { return std::optional<std::string>(); }};
  auto installed = update::install_update(app, env);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, "0.3.0");
  EXPECT_EQ(testkit::run({(bundle / program_in_bundle).string()}).out, "new\n");
  // The second install is refused from the stored version, with no second swap.
  auto again = update::install_update(app, env);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "version 0.3.0 is already installed: restart the app to finish");
}

TEST_F(UpdateServiceTest, BadConfiguredKeyIsRefused) {
  // A key that decodes to plain text is refused when the service is made, before any check.
  shell::updater::Settings settings{{server->url("/latest.json")}, base64("not a key file"), server->ca_file()};
  auto made = shell::updater::make_service(settings, "0.2.23", std::chrono::seconds(300));
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "the update public key is malformed");
}

}  // namespace
