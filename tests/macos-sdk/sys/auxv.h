// Stand-in: Linux has <sys/auxv.h>, macOS does not.
#error "<sys/auxv.h> is Linux's: macOS has no such header"
