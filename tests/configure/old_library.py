#!/usr/bin/env python3
"""Configures the project with a C++ library whose <stop_token> cannot be
included (a header of that name first on the include path, as in LLVM 16's
library, which has none) and checks that configuring stops with an error naming
the oldest Xcode that builds the launcher."""
import subprocess
import sys
import tempfile
from pathlib import Path

cmake, compiler, source = sys.argv[1:4]

with tempfile.TemporaryDirectory() as temp:
    include = Path(temp, "include")
    include.mkdir()
    (include / "stop_token").write_text('#error "this C++ library has no <stop_token>"\n')
    ran = subprocess.run(
        [cmake, "-S", source, "-B", str(Path(temp, "build")), f"-DCMAKE_CXX_COMPILER={compiler}",
         f"-DCMAKE_CXX_FLAGS=-isystem {include}", "-DQ2_BUILD_TESTS=OFF", "-DQ2_BUILD_WINDOW=OFF"],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)

output = " ".join((ran.stdout + ran.stderr).split())
if ran.returncode == 0:
    sys.exit("configuring went through without <stop_token>")
if "needs Xcode 16 or later, or its Command Line Tools" not in output:
    sys.exit("the configure error does not name the oldest Xcode:\n" + ran.stderr)
