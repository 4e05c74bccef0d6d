// Binary KeyValues, as Steam keeps its shortcuts.

#include "fuzz_target.h"
#include "steam/shortcuts.h"
#include "steam/target.h"
#include "vdf/vdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A refused file must carry a message.
  auto list = vdf::parse(fuzz::bytes(data, size));
  if (!list) {
    fuzz::require(!list.error().empty(), "a refused file has a message");
    return 0;
  }
  std::string written;
  // An accepted list, written back out, must parse again to an equal list.
  vdf::write_list(written, *list);
  const auto again = vdf::parse(written);
  fuzz::require(again.has_value() && *again == *list, "a written file reads back equal");
  return 0;
}

std::vector<std::string> fuzz_seeds() {
  vdf::List root;
  vdf::List shortcuts;
  // One shortcut has an empty icon and the other an icon path.
  steam::put(shortcuts, steam::Target::of("/Applications/Other Game.app/Contents/MacOS/other"), "");
  steam::put(shortcuts, steam::Target::of("/Users/me/quORVANE 2.app/Contents/MacOS/quorvane2"), "/tmp/icon.png");
  root.set("shortcuts", std::move(shortcuts));
  std::string bytes;
  vdf::write_list(bytes, root);
  // The explicit length of 13 is needed because the bytes begin with a NUL; built from the plain
  // literal, the string would be empty.
  return {bytes, std::string("\0shortcuts\0\x08\x08", 13)};
}
