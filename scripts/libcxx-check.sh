#!/usr/bin/env bash
# Stands in for Apple's toolchain, which these machines do not have: every .cpp
# file under src/ is compiled on its own by clang 19 against LLVM's libc++ 19
# (the library family of Apple's clang), with the include paths, definitions
# and flags CMake gives it. Fails when any file does not compile.
#
# The files the Mac build compiles (all but *_linux.cpp and *_gtk.cpp) see the
# C library as Apple's headers show it, as far as glibc can: POSIX and the BSD
# extensions without glibc's own (_GNU_SOURCE undefined), and tests/macos-sdk,
# stand-in declarations from Apple's documented signatures of what Apple adds
# and the launcher uses:
#   spawn.h, stdio.h, stdlib.h,   the system's own headers plus Apple's
#   fcntl.h, pthread.h,           extensions (POSIX_SPAWN_CLOEXEC_DEFAULT,
#   sys/stat.h                    posix_spawn_file_actions_addinherit_np and
#                                 _addchdir_np, renamex_np, RENAME_SWAP,
#                                 vasprintf, strtod_l and the like, F_FULLFSYNC,
#                                 one-argument pthread_setname_np, st_mtimespec
#                                 and the like in place of st_mtim)
#   crt_externs.h                 _NSGetArgc, _NSGetArgv
#   mach-o/dyld.h                 _NSGetExecutablePath
#   Foundation/Foundation.h       NSObject, NSString, NSData, NSError, basic types
#   AppKit/AppKit.h               NSImage, NSBitmapImageRep, NSApplication, NSWorkspace
#   WebKit/WebKit.h               WKWebView
# The macOS files (*_macos.cpp, *.mm), which CMake builds only on a Mac, are
# compiled with the command of a file beside them, the .mm files as
# Objective-C++ with ARC. Each is compared with its Linux twin (*_linux.cpp or
# *_gtk.cpp): both must define the same functions, so a definition left behind
# when its header changed, or missing, fails here rather than at the Mac's link;
# a function defined with no declaration before it is an error in every file.
# An #if on the system (__APPLE__, __linux__ and the like) outside the
# per-system files fails the check: only what the check compiles may differ
# between the systems.
#
# So a call into the project's own code with a wrong signature fails here, and
# so do a message that no stand-in class declares, a wrong argument type and a
# glibc-only call. Not seen here: whether Apple's real SDK declares what the
# stand-ins declare in the same way; a glibc declaration outside _GNU_SOURCE
# that Apple lacks (pthread_cond_clockwait, which libc++ built for glibc
# itself needs, is declared for it); wx's __WXOSX__ branches, which wx's GTK
# headers leave out; and the link itself. A .cpp file that CMake does not
# compile here fails the check rather than being skipped unseen.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/libcxx}

# File by file (no unity batches): each file must include what it uses.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_UNITY_BUILD=OFF -DQ2_BUILD_TESTS=OFF >/dev/null

rm -rf "$build/libcxx-check"
python3 scripts/libcxx_check.py "$build/compile_commands.json" src tests/macos-sdk "$build/libcxx-check"
