// Stand-in for Apple's <crt_externs.h>.
#pragma once

extern "C" int* _NSGetArgc(void);
extern "C" char*** _NSGetArgv(void);
