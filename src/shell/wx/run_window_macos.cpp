#include <pthread.h>

#include "shell/wx/run_window_os.h"

namespace shell::wx::os {

// macOS names only the calling thread.
void name_this_thread(const char* name) { pthread_setname_np(name); }

const char* window_system_failed() { return "the window system could not be started"; }

}  // namespace shell::wx::os
