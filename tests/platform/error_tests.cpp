/*
 * Tests how platform::Error builds its text, errno and reason. Errors can come from an errno, a
 * message, or a path with an errno or with an earlier Error as its cause. text is the full line
 * shown, sys is the errno, or 0 for a message. reason() drops the path when the cause came from
 * the system, but keeps the full text when the cause is a message.
 */
#include "platform/error.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

// UTF-8 encoding of the replacement character U+FFFD, expected where a path byte is not valid
// UTF-8.
const std::string fffd = "\xEF\xBF\xBD";

TEST(Error, TextsForAPathAnErrnoAndAMessage) {
  struct Case {
    const char* name;
    platform::Error error;
    std::string text;
    int sys;
    std::string reason;
  };
  // Both errors are reused below as causes for path errors.
  const platform::Error denied = platform::Error::system(EACCES);
  const platform::Error plain = platform::Error::message("no save there");
  const Case cases[] = {
      {"errno", platform::Error::system(ENOENT), "No such file or directory", ENOENT, "No such file or directory"},
      {"message", plain, "no save there", 0, "no save there"},
      {"path and errno", platform::Error::at("/saves/slot 1", ENOSPC), "/saves/slot 1: No space left on device", ENOSPC,
       "No space left on device"},
      {"path not UTF-8",
       platform::Error::at(std::filesystem::path("/saves/a\xFF"
                                                 "b"),
                           EIO),
       "/saves/a" + fffd + "b: Input/output error", EIO, "Input/output error"},
      {"path and a system cause", platform::Error::at("/saves/x", denied), "/saves/x: Permission denied", EACCES,
       "Permission denied"},
      {"path and a message cause", platform::Error::at("/saves/x", plain), "/saves/x: no save there", 0,
       "/saves/x: no save there"},
      // A cause found at another path keeps only its reason: the path is not doubled.
      {"path and a cause at a path", platform::Error::at("/b", platform::Error::at("/a", EROFS)),
       "/b: Read-only file system", EROFS, "Read-only file system"},
  };
  // SCOPED_TRACE tags each failure with the case name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.text, c.text);
    EXPECT_EQ(c.error.sys, c.sys);
    EXPECT_EQ(c.error.reason(), c.reason);
  }
}

// An errno with no known meaning still gives a non-empty reason, the same as system_text gives for
// it.
TEST(Error, UnknownErrnoStillReads) {
  EXPECT_EQ(platform::Error::system(123456).reason(), platform::system_text(123456));
  EXPECT_FALSE(platform::system_text(123456).empty());
}

}  // namespace
