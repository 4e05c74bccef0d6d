// Stand-in: Apple's <fcntl.h> is the POSIX header plus these extensions.
#pragma once

#include_next <fcntl.h>

#define F_FULLFSYNC 51
