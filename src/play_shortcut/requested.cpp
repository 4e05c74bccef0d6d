/*
 * Spots the "--play" flag the shortcut scripts pass, skipping the program name.
 */
#include "play_shortcut/requested.h"

#include <algorithm>

namespace play_shortcut {

bool requested(const std::vector<std::string>& args) {
  return args.size() > 1 && std::find(args.begin() + 1, args.end(), "--play") != args.end();
}

}  // namespace play_shortcut
