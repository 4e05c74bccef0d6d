// Stand-in: Linux has <sys/sendfile.h>, macOS does not.
#error "<sys/sendfile.h> is Linux's: macOS has no such header"
