// Stand-in: Linux has <mntent.h>, macOS does not.
#error "<mntent.h> is Linux's: macOS has no such header"
