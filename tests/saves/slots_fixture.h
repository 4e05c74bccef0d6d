#pragma once

// The slot tests' fixture, for the slot tests of every system.

#include <filesystem>

#include "core/settings.h"
#include "saves/slots.h"
#include "testkit.h"

namespace saves_test {

class Slots : public testkit::SandboxTest {
 protected:
  saves::Locations locations() { return saves::save_locations(core::Settings::defaults()); }
  std::filesystem::path port() { return locations().port_savedata(); }
};

}  // namespace saves_test
