// Stand-in: Linux has <sys/fsuid.h>, macOS does not.
#error "<sys/fsuid.h> is Linux's: macOS has no such header"
