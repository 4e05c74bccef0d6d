// Stand-in: Apple's struct stat names its times st_atimespec, st_mtimespec and
// st_ctimespec (st_mtime and the like are their seconds); glibc's names are not there.
#pragma once

#include_next <sys/stat.h>

#define st_atimespec st_atim
#define st_mtimespec st_mtim
#define st_ctimespec st_ctim
#pragma GCC poison st_atim st_mtim st_ctim
