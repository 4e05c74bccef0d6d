#pragma once

// A fixture app bundle, its snapshot, packages made from trees (tar) or from
// hostile entry lists (Python's tarfile), and the update service on a loopback
// HTTPS server.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testkit.h"
#include "tests/update/https_server.h"
#include "tests/update/signing.h"

namespace update_test {

namespace fs = std::filesystem;

/// Every entry below `root` (links not followed): type, mode and content or target.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto rel = fs::relative(it->path(), root).string();
    auto status = it->symlink_status();
    std::string what = std::to_string(static_cast<int>(status.permissions())) + " ";
    if (fs::is_symlink(status)) {
      what += "link " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      what += "dir";
    } else {
      what += "file " + testkit::read_text(it->path());
    }
    tree[rel] = what;
  }
  return tree;
}

/// Writes an executable program file.
inline void write_program(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  testkit::write_text(path, text);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
}

/// The relative place of the program inside every fixture bundle.
inline const fs::path program_in_bundle = fs::path("Contents") / "MacOS" / "quorvane2-recomp";

/// A gzip tar of the folder `app` (its name kept), made with tar.
inline void tar_app(const fs::path& app, const fs::path& package) {
  auto made =
      testkit::run({"tar", "-C", app.parent_path().string(), "-czf", package.string(), app.filename().string()});
  ASSERT_EQ(made.code, 0) << made.err;
}

/// For each kind and file: a gzip tar holding a good "Q.app" plus one hostile
/// entry of that kind (one Python run makes them all).
inline void hostile_packages(const std::vector<std::pair<std::string, fs::path>>& packages) {
  static const char* script = R"PY(
import io, sys, tarfile
def entry(name, type=tarfile.REGTYPE, mode=0o644, data=b"", link=""):
    info = tarfile.TarInfo(name)
    info.type, info.mode, info.size, info.linkname = type, mode, len(data), link
    return info, io.BytesIO(data) if data else None
bad = {
  "absolute": lambda: entry("/tmp/q2-update-absolute", data=b"x"),
  "dotdot": lambda: entry("Q.app/../escaped", data=b"x"),
  "link out": lambda: entry("Q.app/Contents/out", tarfile.SYMTYPE, link="/etc"),
  "link up": lambda: entry("Q.app/Contents/up", tarfile.SYMTYPE, link="../../.."),
  "hard link": lambda: entry("Q.app/Contents/hard", tarfile.LNKTYPE, link="Q.app/Contents/MacOS/quorvane2-recomp"),
  "fifo": lambda: entry("Q.app/Contents/fifo", tarfile.FIFOTYPE),
  "device": lambda: entry("Q.app/Contents/zero", tarfile.CHRTYPE),
  "setuid": lambda: entry("Q.app/Contents/MacOS/helper", mode=0o4755, data=b"x"),
  "setgid": lambda: entry("Q.app/Contents/MacOS/helper", mode=0o2755, data=b"x"),
  "two apps": lambda: entry("R.app/x", data=b"x"),
  "no app": lambda: entry("loose.txt", data=b"x"),
}
def package(kind, out):
    if kind == "no program":
        entries = [entry("Q.app/Contents/MacOS/other", mode=0o755, data=b"x")]
    elif kind == "program not executable":
        entries = [entry("Q.app/Contents/MacOS/quorvane2-recomp", mode=0o644, data=b"x")]
    else:
        entries = [entry("Q.app/", tarfile.DIRTYPE, 0o755),
                   entry("Q.app/Contents/MacOS/quorvane2-recomp", mode=0o755, data=b"#!/bin/sh\necho new\n"),
                   bad[kind]()]
    with tarfile.open(out, "w:gz", format=tarfile.GNU_FORMAT) as tar:
        for info, data in entries:
            tar.addfile(info, data)
for kind, out in zip(sys.argv[1::2], sys.argv[2::2]):
    package(kind, out)
)PY";
  std::vector<std::string> args = {"python3", "-c", script};
  for (const auto& [kind, package] : packages) {
    args.push_back(kind);
    args.push_back(package.string());
  }
  auto made = testkit::run(args);
  ASSERT_EQ(made.code, 0) << made.err;
}

}  // namespace update_test
