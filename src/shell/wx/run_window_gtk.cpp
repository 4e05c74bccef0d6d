/*
 * GTK's thread-naming hook and its text for a window system that would not start.
 */
#include <pthread.h>

#include "shell/wx/run_window_os.h"

namespace shell::wx::os {

void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

const char* window_system_failed() { return "the window system could not be started (is DISPLAY set?)"; }

}  // namespace shell::wx::os
