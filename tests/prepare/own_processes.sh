#!/bin/sh
# Runs a test program in a process namespace of its own, with its own /proc:
# the launcher's busy checks read the machine's process list, where another
# test run on the same machine (a sanitizer suite, a second checkout) shows its
# stand-in games and rebuilds. Where no namespace can be made the program runs
# as it is, seeing every process.
if unshare --pid --mount-proc --kill-child true 2>/dev/null; then
  exec unshare --pid --mount-proc --kill-child "$@"
fi
if unshare --map-current-user --pid --mount-proc --kill-child true 2>/dev/null; then
  exec unshare --map-current-user --pid --mount-proc --kill-child "$@"
fi
exec "$@"
