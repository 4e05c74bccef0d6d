// "install.json" of a built game.

#include "fuzz_target.h"
#include "game_install/install.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto info = game_install::parse_manifest(fuzz::bytes(data, size));
  // Only refusals are checked: every rejected manifest must explain itself with a non-empty
  // message.
  if (!info) fuzz::require(!info.error().empty(), "a refused manifest has a message");
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  // Seeds: a complete manifest, and one that repeats the title key to exercise duplicate keys.
  return {
      R"({"title": "quORVANE 2", "appVer": "01.02", "executable": "bin/quorvane2", "vfs": "vfs",)"
      R"( "devFlash": "dev_flash", "icon": "ICON0.PNG", "builtAt": "2026-12-13T03:00:00Z"})",
      R"({"title": "a", "title": "b"})",
  };
}
