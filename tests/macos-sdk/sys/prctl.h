// Stand-in: Linux has <sys/prctl.h>, macOS does not.
#error "<sys/prctl.h> is Linux's: macOS has no such header"
