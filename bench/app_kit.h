#pragma once

// A launcher as the window runs it (headless shell, the real wiring) over the
// scratch HOME, with a built install and 100 save slots: "typical data" for
// the status and main-thread benchmarks.

#include "core/app.h"
#include "core/router.h"

namespace bench {

/// The launcher, built once with its data.
core::App& typical_app();

/// Fills the data folder's shader cache with 500 files of 16 KiB.
void make_shader_cache();

/// Registers the main-thread command benchmarks (after HOME is set).
void register_main_thread_commands();

/// The command table row of this name; aborts when there is none.
const core::Command& command(std::string_view name);

}  // namespace bench
