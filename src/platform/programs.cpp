#include "platform/programs.h"

namespace platform {

namespace {

Programs& table() {
  static Programs programs;
  return programs;
}

}  // namespace

const Programs& programs() { return table(); }

void set_programs(Programs replacement) { table() = std::move(replacement); }

}  // namespace platform
