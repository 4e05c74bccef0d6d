#include "saves/guard.h"

#include "core/clock.h"
#include "core/programs.h"
#include "core/settings.h"

namespace saves {

// Settings are reread on every call, so a guarded operation sees the current locations.
SaveContext save_context() { return SaveContext{save_locations(core::load_settings_file()), core::now_secs()}; }

}  // namespace saves
