// Stand-in: Apple's <stdlib.h> declares the locale-taking conversions (from
// <xlocale/_stdlib.h>) that glibc keeps for GNU builds; libc++ uses them.
#pragma once

#include_next <stdlib.h>

#include <locale.h>

extern "C" {
double strtod_l(const char* text, char** end, locale_t locale);
float strtof_l(const char* text, char** end, locale_t locale);
long double strtold_l(const char* text, char** end, locale_t locale);
long long strtoll_l(const char* text, char** end, int base, locale_t locale);
unsigned long long strtoull_l(const char* text, char** end, int base, locale_t locale);
}
