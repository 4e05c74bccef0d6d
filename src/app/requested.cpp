/*
 * Reports whether "--play" appears as an argument after the program name.
 */
#include "app/requested.h"

#include <algorithm>

namespace app {

bool requested(const std::vector<std::string>& args) {
  return args.size() > 1 && std::find(args.begin() + 1, args.end(), "--play") != args.end();
}

}  // namespace app
