// Stand-in: Apple's <stdio.h> is the C header plus these extensions.
#pragma once

#include_next <stdio.h>

#include <stdarg.h>

#define RENAME_SWAP 0x00000002

extern "C" int renamex_np(const char* from, const char* to, unsigned int flags);
extern "C" int vasprintf(char** out, const char* format, va_list args);
