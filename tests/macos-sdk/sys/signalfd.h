// Stand-in: Linux has <sys/signalfd.h>, macOS does not.
#error "<sys/signalfd.h> is Linux's: macOS has no such header"
