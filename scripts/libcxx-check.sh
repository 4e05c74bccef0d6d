#!/usr/bin/env bash
# Stands in for Apple's toolchain, which these machines do not have: every
# source file under src/ that CMake compiles, and every test file a Mac test
# build compiles, is compiled on its own by clang 19 against LLVM's libc++ 19
# (the library family of Apple's clang), with the include paths, definitions
# and flags CMake gives it. Fails when any file does not compile. JOBS sets how
# many compile at once (default: the number of processors).
#
# The test files are those of a configuration with Q2_TESTS_SYSTEM=Darwin,
# which leaves out what a Mac test build leaves out: the window tests, the
# kill tests, process_linux_tests.cpp, slots_linux_test.cpp and
# update_host_tests. Two more configurations, never built, one with the Linux
# tests and one with the fuzzers (Q2_FUZZ), only name the files that they
# alone compile.
#
# The files the Mac build compiles (all under src/ but *_linux.cpp and
# *_gtk.cpp) and those test files see the C library as Apple's headers show
# it, as far as glibc can: POSIX and the BSD extensions without glibc's own
# (_GNU_SOURCE undefined), and tests/macos-sdk, stand-in declarations from
# Apple's documented signatures of what Apple adds and the launcher uses:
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
# and an #error in place of each of these Linux headers, which Apple's SDK
# does not have: sys/prctl.h, sys/sysmacros.h, sys/sendfile.h, sys/inotify.h,
# sys/signalfd.h, sys/auxv.h, sys/personality.h, sys/fsuid.h, mntent.h,
# malloc.h, error.h, pty.h, byteswap.h.
# The macOS files (*_macos.cpp, *.mm), which CMake builds only on a Mac, are
# compiled with the command of a file beside them, the .mm files as
# Objective-C++ with ARC. Each is compared with its Linux twin (*_linux.cpp or
# *_gtk.cpp): both must define the same functions and variables for other
# files (not inline, not internal; read from the LLVM IR of each), so a
# definition left behind when its header changed, or missing, fails here
# rather than at the Mac's link; a *_linux or *_gtk source under src/ with no
# macOS twin (*_macos.cpp, *_macos.mm or *.mm of its stem) fails too. A
# function defined with no declaration before it is an error in every file
# under src/ (-Werror=missing-prototypes), not in the test files: each test
# file a Mac compiles is also linked on Linux, where a stale definition fails.
# A line that picks a system (#if, #ifdef, #ifndef, #elif, #elifdef or
# #elifndef naming __APPLE__, __MACH__, TARGET_OS_*, __linux__, __linux,
# __gnu_linux__, __GLIBC__, __unix__ or __unix; a line continued with a
# backslash is read whole) fails the check in any source or header (.c .cc
# .cpp .cxx .m .mm .h .hh .hpp .hxx .inc .inl .ipp .tpp) under src/ outside
# the per-system files, and in the test files above and the headers under
# tests/ that they include (tests/macos-sdk excepted): only what the check
# compiles may differ between the systems. So does a CMakeLists.txt under
# tests/ that asks APPLE, LINUX, CMAKE_SYSTEM_NAME or CMAKE_HOST_* rather
# than Q2_TESTS_SYSTEM. A source file (.c .cc .cpp .cxx .m .mm) under src/ or
# tests/ that none of the three configurations compiles fails the check
# rather than being skipped unseen (the macOS files, compiled as above,
# excepted).
#
# So a call into the project's own code with a wrong signature fails here, and
# so do a message that no stand-in class declares, a wrong argument type, a
# glibc-only call and a standard header left out that libc++ 19 does not bring
# in through others, in src/ and in the tests a Mac builds. Not seen here:
# whether Apple's real SDK declares what the stand-ins declare in the same
# way; a glibc declaration outside _GNU_SOURCE that Apple lacks
# (pthread_cond_clockwait, which libc++ built for glibc itself needs, is
# declared for it); a Linux header the stand-ins do not refuse (sys/epoll.h,
# sys/eventfd.h and sys/timerfd.h, which asio includes here, linux/*, and any
# other not listed above); the branches third-party headers take on a Mac
# (wxWidgets' __WXOSX__ ones, GoogleTest's, cpp-httplib's, OpenSSL's, asio's),
# since each takes its Linux branch here; the launcher's own __WXOSX__ blocks
# in src/shell/wx/window_shell.cpp, which only a Mac compiles (wx's GTK build
# does not define __WXOSX__); an #if on a system macro not listed above, or on
# __has_include or a macro only one system's headers define; the test files
# only the Linux tests or the fuzzers compile (CI's g++ builds compile them);
# and the Mac's link and its test runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/libcxx}
configure=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
           -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_UNITY_BUILD=OFF)

# File by file (no unity batches): each file must include what it uses. The
# tests are those a Mac test build compiles.
cmake -S . -B "$build" "${configure[@]}" -DQ2_BUILD_TESTS=ON -DQ2_TESTS_SYSTEM=Darwin >/dev/null
# Configured, not built: the files only the Linux tests and the fuzzers compile.
cmake -S . -B "$build-linux" "${configure[@]}" -DQ2_BUILD_TESTS=ON -DQ2_TESTS_SYSTEM=Linux >/dev/null
cmake -S . -B "$build-fuzz" "${configure[@]}" -DQ2_FUZZ=ON >/dev/null

rm -rf "$build/libcxx-check"
JOBS=${JOBS:-$(nproc)} python3 scripts/libcxx_check.py . "$build/libcxx-check" "$build/compile_commands.json" \
  "$build-linux/compile_commands.json" "$build-fuzz/compile_commands.json"
