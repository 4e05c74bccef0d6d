// Stand-in: Linux has <sys/personality.h>, macOS does not.
#error "<sys/personality.h> is Linux's: macOS has no such header"
