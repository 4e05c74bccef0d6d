// Stand-in: Linux has <byteswap.h>, macOS does not.
#error "<byteswap.h> is Linux's: macOS has no such header"
