#!/usr/bin/env python3
"""Kills each file-writing system call of an operation in turn and checks the
user's files after the kill and after the operation is run again.

usage: kill_each_step.py CRASH_STEP [OP...]

For each operation: crash-step prepares a HOME; one clean run gives the new
bytes of the files compared whole; `strace -f -c` counts the calls of each
kind; then for each kind S and each N, a fresh copy of the HOME is run under
`strace --inject=S:signal=KILL:when=N` (every N up to a bound, then a
stride: see `kill_points`), checked (`crash-step check`, the old or
new bytes), run again to its end and checked once more (`crash-step finished`,
the new bytes).
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

OPERATIONS = ["backup", "before-play", "delete-backup", "delete-slot", "settings", "steam-add", "steam-remove",
              "restore", "export", "import", "zip-import", "update"]

# Each call of a kind is killed up to this many; beyond, a stride spreads as
# many more points over the rest, the last call always among them.
EVERY_CALL_UP_TO = 150

# Calls that write, rename, create or remove.
CALLS = ["write", "pwrite64", "writev", "copy_file_range", "sendfile", "ftruncate", "rename", "renameat",
         "renameat2", "mkdir", "mkdirat", "unlink", "unlinkat", "rmdir", "openat", "creat", "symlinkat",
         "linkat", "fchmod", "fchmodat", "utimensat"]

# Files compared whole with their old and new bytes, below HOME.
WHOLE_FILES = {
    "settings": "Library/Application Support/quorvane2-recomp/launcher.json",
    "steam-add": "Library/Application Support/Steam/userdata/4242/config/shortcuts.vdf",
    "steam-remove": "Library/Application Support/Steam/userdata/4242/config/shortcuts.vdf",
}


def run(crash_step, home, step, op, wrap=()):
    env = dict(os.environ, HOME=home)
    # The leak checker cannot run under ptrace, so under strace it must be off.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return subprocess.run([*wrap, crash_step, step, op], env=env, capture_output=True, text=True)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def fresh_copy(base, into):
    shutil.copytree(base, into, symlinks=True)
    return into


def counts(crash_step, base, scratch, op):
    home = fresh_copy(base, os.path.join(scratch, "count"))
    report = os.path.join(scratch, "count.txt")
    done = run(crash_step, home, "run", op,
               ["strace", "-f", "-c", "-o", report, "-e", "trace=" + ",".join(CALLS)])
    if done.returncode != 0:
        raise SystemExit(f"{op}: the counted run failed: {done.stderr}")
    found = {}
    with open(report) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and parts[-1] in CALLS and parts[3].isdigit():
                found[parts[-1]] = int(parts[3])
    return found


def whole_file_problem(op, home, old, new, after_rerun):
    relative = WHOLE_FILES.get(op)
    if relative is None:
        return None
    now = read(os.path.join(home, relative))
    allowed = [new] if after_rerun else [old, new]
    if now not in allowed:
        return f"{relative} is neither the old nor the new file" if not after_rerun else f"{relative} is not the new file"
    return None


def one_kill(crash_step, base, scratch, op, call, n, old, new):
    home = fresh_copy(base, os.path.join(scratch, f"{call}-{n}"))
    try:
        killed = run(crash_step, home, "run", op,
                     ["strace", "-f", "-o", "/dev/null", "-e", "trace=" + call,
                      "-e", f"inject={call}:signal=KILL:when={n}"])
        where = f"{op}: killed at {call} #{n}"
        checked = run(crash_step, home, "check", op)
        if checked.returncode != 0:
            return where + ": " + checked.stderr.strip()
        problem = whole_file_problem(op, home, old, new, False)
        if problem:
            return where + ": " + problem
        rerun = run(crash_step, home, "run", op)
        if rerun.returncode != 0:
            return where + ": the rerun failed: " + rerun.stderr.strip()
        ended = run(crash_step, home, "finished", op)
        if ended.returncode != 0:
            return where + ", then run again: " + ended.stderr.strip()
        problem = whole_file_problem(op, home, old, new, True)
        if problem:
            return where + ", then run again: " + problem
        return "killed" if killed.returncode in (-9, 137) else "ran"
    finally:
        shutil.rmtree(home, ignore_errors=True)


def kill_points(calls):
    if calls <= 2 * EVERY_CALL_UP_TO:
        return list(range(1, calls + 1))
    stride = -(-(calls - EVERY_CALL_UP_TO) // EVERY_CALL_UP_TO)
    points = list(range(1, EVERY_CALL_UP_TO + 1)) + list(range(EVERY_CALL_UP_TO + stride, calls + 1, stride))
    return points if points[-1] == calls else points + [calls]


def check_operation(crash_step, op, pool):
    scratch = tempfile.mkdtemp(prefix=f"crash-{op}-")
    try:
        base = os.path.join(scratch, "base")
        os.makedirs(base)
        prepared = run(crash_step, base, "prepare", op)
        if prepared.returncode != 0:
            raise SystemExit(f"{op}: prepare failed: {prepared.stderr}")
        reference = fresh_copy(base, os.path.join(scratch, "reference"))
        clean = run(crash_step, reference, "run", op)
        if clean.returncode != 0 or run(crash_step, reference, "finished", op).returncode != 0:
            raise SystemExit(f"{op}: the clean run failed: {clean.stderr}")
        relative = WHOLE_FILES.get(op)
        old = read(os.path.join(base, relative)) if relative else None
        new = read(os.path.join(reference, relative)) if relative else None
        if relative and old == new:
            raise SystemExit(f"{op}: the operation does not change {relative}")

        jobs = [pool.submit(one_kill, crash_step, base, scratch, op, call, n, old, new)
                for call, calls in counts(crash_step, base, scratch, op).items() for n in kill_points(calls)]
        outcomes = [job.result() for job in jobs]
        failures = [o for o in outcomes if o not in ("killed", "ran")]
        kills = outcomes.count("killed")
        print(f"{op}: {len(outcomes)} kill points, {kills} killed, {len(failures)} failed", flush=True)
        if kills == 0:
            failures.append(f"{op}: no run was killed")
        return failures
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    crash_step = os.path.abspath(sys.argv[1])
    operations = sys.argv[2:] or OPERATIONS
    failures = []
    # Half the cores: CTest runs the operations side by side.
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, (os.cpu_count() or 2) // 2)) as pool:
        for op in operations:
            failures += check_operation(crash_step, op, pool)
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
