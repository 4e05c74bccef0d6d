// Stand-in: Apple's <pthread.h> is the POSIX header plus these extensions.
#pragma once

#include_next <pthread.h>

extern "C" int pthread_setname_np(const char* name);

// Not Apple's: libc++ built for glibc waits on its condition variables with it.
extern "C" int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock,
                                      const struct timespec* until);
