// Stand-in: Linux has <sys/inotify.h>, macOS does not.
#error "<sys/inotify.h> is Linux's: macOS has no such header"
