// Stand-in: Linux has <sys/sysmacros.h>, macOS does not.
#error "<sys/sysmacros.h> is Linux's: macOS has no such header"
