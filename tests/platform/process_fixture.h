#pragma once

// What the process tests of every system share.

#include <string>
#include <utility>

#include "platform/process.h"
#include "testkit.h"

namespace process_test {

class ProcessTest : public testkit::SandboxTest {};

inline platform::Command shell(std::string script) { return platform::Command("sh", {"-c", std::move(script)}); }

}  // namespace process_test
