// Stand-in: Linux has <error.h>, macOS does not.
#error "<error.h> is Linux's: macOS has no such header"
