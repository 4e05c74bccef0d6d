// Stand-in: Linux has <pty.h>, macOS does not.
#error "<pty.h> is Linux's: macOS has no such header"
