// Stand-in: Linux has <malloc.h>, macOS does not.
#error "<malloc.h> is Linux's: macOS has no such header"
