/*
 * Unpacks a gzip tar update package into a new folder and checks each entry before libarchive
 * writes it. Entries are read one at a time and screened by safe_name, safe_link and a type and
 * mode check. Each is then renamed under `into` and copied block by block to a disk writer. The
 * first entry fixes the one top-level "*.app" folder that every later entry must share. After the
 * writer closes, the program expected at `executable` inside that folder must be a regular file
 * with the owner-execute bit. On failure this function returns text and leaves any files it
 * already wrote in place.
 */
#include "shell/updater/package.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/error.h"
#include "platform/utf8.h"

namespace shell::updater {
namespace fs = std::filesystem;
namespace {

// Lets unique_ptr free the reader on every return path, including the early error returns inside
// the entry loop.
struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Raw archive names go through utf8_lossy, so any bytes still give readable refusal text.
std::string unsafe(std::string_view name, std::string_view why) {
  return "the update package is unsafe: \"" + platform::utf8_lossy(name) + "\" " + std::string(why);
}

// The entry's name without "./" in front and "/" behind, when it is relative
// and has no "..".
std::optional<fs::path> safe_name(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (name.ends_with('/')) name.remove_suffix(1);
  // A name that is empty after stripping is refused, as are absolute names; for example "./" alone
  // strips to "".
  if (name.empty() || name.starts_with('/')) return std::nullopt;
  fs::path path(name);
  for (const auto& part : path) {
    // Any ".." part is refused, even one that would cancel out, such as "a/../a".
    if (part == ".." || part.empty()) return std::nullopt;
  }
  // Normalizing drops "." parts, so "X.app/./bin" becomes "X.app/bin" before the top folder is
  // compared.
  return path.lexically_normal();
}

// A link may only point inside the bundle, by a relative path without "..".
bool safe_link(std::string_view target) {
  // Empty or absolute targets are refused, and so is any ".." even where it stays inside, as in
  // "a/../b".
  if (target.empty() || target.starts_with('/')) return false;
  for (const auto& part : fs::path(target)) {
    if (part == "..") return false;
  }
  return true;
}

std::string archive_failure(archive* a) {
  // archive_error_string may give null, hence the fallback text below.
  const char* text = archive_error_string(a);
  return "the update package cannot be read: " + std::string(text ? text : "unknown error");
}

}  // namespace

std::expected<fs::path, std::string> unpack_package(const fs::path& package, const fs::path& into,
                                                    const fs::path& executable) {
  // mkdir fails with EEXIST when `into` already exists, so the unpack never writes into an earlier
  // folder.
  if (::mkdir(into.c_str(), 0755) != 0) return std::unexpected(platform::Error::at(into, errno).text);

  std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // 1 << 16 is the read block size, 64 KiB.
  if (archive_read_open_filename(reader.get(), package.c_str(), 1 << 16) != ARCHIVE_OK) {
    return std::unexpected(archive_failure(reader.get()));
  }
  // Entries are written under `into`, an absolute path, so only links and ".."
  // are left to libarchive's own guards; names were checked above.
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  // PERM would also restore set-id bits, which is why the loop refuses them before writing.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  // Holds the first entry's leading folder, which every later entry must repeat.
  std::optional<fs::path> top;
  archive_entry* entry = nullptr;
  while (true) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return std::unexpected(archive_failure(reader.get()));
    // A null pathname becomes "", which safe_name then refuses.
    const std::string raw_name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    auto name = safe_name(raw_name);
    if (!name) return std::unexpected(unsafe(raw_name, "leaves the bundle"));
    auto first = *name->begin();
    // A root-level file such as "README" has no ".app" first part and is refused.
    if (first.extension() != ".app") return std::unexpected(unsafe(raw_name, "is not inside one \"*.app\" folder"));
    // Two top folders, such as "A.app/x" followed by "B.app/y", are refused at the second entry.
    if (top && *top != first) return std::unexpected(unsafe(raw_name, "is not inside one \"*.app\" folder"));
    top = first;

    const auto type = archive_entry_filetype(entry);
    // Hard links are refused before the file type is looked at, whatever type the entry carries.
    if (archive_entry_hardlink(entry) != nullptr) return std::unexpected(unsafe(raw_name, "is a hard link"));
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !safe_link(target)) return std::unexpected(unsafe(raw_name, "is a link that leaves the bundle"));
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return std::unexpected(unsafe(raw_name, "is a special file"));
    }
    // Set-user-id and set-group-id bits on any entry refuse the whole package.
    if ((archive_entry_perm(entry) & (S_ISUID | S_ISGID)) != 0) {
      return std::unexpected(unsafe(raw_name, "has a set-id bit"));
    }

    // The writer sees only the checked, normalized name placed under `into`, never the archive's
    // raw name.
    archive_entry_set_pathname(entry, (into / *name).c_str());
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return std::unexpected("the update cannot be unpacked: " + std::string(archive_error_string(writer.get())));
    }
    // Only regular files with content carry data; directories, links and empty files go straight
    // to finish_entry.
    if (type == AE_IFREG && archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      // Each block is written at the offset the reader reports for it.
      while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
          return std::unexpected("the update cannot be unpacked: " + std::string(archive_error_string(writer.get())));
        }
      }
      // Any status other than EOF means a read error in the middle of an entry.
      if (status != ARCHIVE_EOF) return std::unexpected(archive_failure(reader.get()));
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return std::unexpected("the update cannot be unpacked: " + std::string(archive_error_string(writer.get())));
    }
  }
  // close also flushes work the writer deferred, so a failure here fails the unpack too.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return std::unexpected("the update cannot be unpacked: " + std::string(archive_error_string(writer.get())));
  }
  // An archive with no entries at all leaves top unset.
  if (!top) return std::unexpected(std::string("the update package holds no \"*.app\" folder"));

  const fs::path bundle = into / *top;
  struct stat info {};
  const fs::path program = bundle / executable;
  // lstat is used rather than stat, so a symlink at the program's path is refused instead of
  // followed.
  if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0) {
    return std::unexpected("the update package has no program at " + platform::path_text(executable));
  }
  return bundle;
}

}  // namespace shell::updater
