#!/usr/bin/env python3
"""Prints the benchmark table: what, ours, the reference, the ratio, the goal.
Reads Google Benchmark's JSON (argv[1]) and python3-vdf's timings (argv[2])."""
import json
import sys

MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}

# (what, our benchmark, reference benchmark or python3-vdf key, goal, check)
# check: ("ratio", x) ours/reference at most x; ("faster", x) reference/ours at
# least x; ("ms", x) ours under x milliseconds.
ROWS = [
    ("backup before play, 20 MB in 200 files", "saves/backup_before_play", "ref/cp_a", "cp -a", ("ratio", 1.3)),
    ("unchanged saves decided (20 MB)", "saves/unchanged_decided", None, None, ("ms", 10)),
    ("slot scan, 100 slots with icons", "saves/slot_scan_100", None, None, None),
    ("saves screen's slots, 1,000 with 85 KiB texts", "saves/large_texts_1000", None, None, ("ms", 5000)),
    ("get_status, built install, 100 slots", "status/get_status", None, None, ("ms", 5)),
    ("ZIP export, 20 MB", "zip/export", "ref/zip_6", "zip -6", ("ratio", 1.0)),
    ("ZIP import, 20 MB", "zip/import", "ref/unzip", "unzip", ("ratio", 1.0)),
    ("KeyValues read, 10,000 shortcuts", "vdf/read_10000", "py:vdf/read_10000", "python3-vdf", ("faster", 10)),
    ("KeyValues write, 10,000 shortcuts", "vdf/write_10000", "py:vdf/write_10000", "python3-vdf", ("faster", 10)),
    ("PARAM.SFO read", "sfo/read", None, None, None),
    ("PARAM.SFO write", "sfo/write", None, None, None),
    ("icon composition at 1024", "icon/compose_1024", None, None, None),
    ("frame to PNG, 1280 x 720", "report/ppm_to_png_1280x720", None, None, None),
]


def ms_of(run):
    return run["real_time"] * MS[run["time_unit"]]


def fmt_ms(value):
    if value is None:
        return "-"
    if value < 0.1:
        return "%.1f us" % (value * 1000)
    return "%.2f ms" % value


def main():
    with open(sys.argv[1]) as f:
        report = json.load(f)
    python = {}
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as f:
            python = {"py:" + k: v for k, v in json.load(f).items()}
    # With repetitions, take the median; else the single run.
    times = {}
    for run in report["benchmarks"]:
        name = run.get("run_name", run["name"]).replace("/real_time", "")
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                times[name] = ms_of(run)
        elif name not in times or "repetitions" not in run:
            times.setdefault(name, ms_of(run))
    for name, error in ((r["name"], r.get("error_message")) for r in report["benchmarks"] if r.get("error_occurred")):
        # A failed benchmark has no time: its row shows "-" and the reason is printed here.
        print("ERROR %s: %s" % (name, error), file=sys.stderr)
    times.update(python)

    rows = []
    for what, ours_key, ref_key, ref_name, check in ROWS:
        rows.append(row(what, times.get(ours_key), times.get(ref_key) if ref_key else None, ref_name, check))
    for name in sorted(k for k in times if k.startswith("main/")):
        rows.append(row("main thread: " + name[5:], times[name], None, None, ("ms", 100)))

    header = ("what", "ours", "reference", "ratio", "goal", "")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = "  ".join("%-*s" % (w, h) for w, h in zip(widths, header))
    print(line.rstrip())
    print("-" * len(line.rstrip()))
    for r in rows:
        print("  ".join("%-*s" % (w, c) for w, c in zip(widths, r)).rstrip())


def row(what, ours, ref, ref_name, check):
    ratio = ours / ref if ours is not None and ref else None
    reference = "%s %s" % (ref_name, fmt_ms(ref)) if ref_name else "-"
    goal, met = "-", ""
    if check:
        kind, x = check
        if kind == "ratio":
            goal = "<= %.1fx" % x
            met = ratio is not None and ratio <= x
        elif kind == "faster":
            goal = ">= %dx faster" % x
            met = ratio is not None and ratio <= 1 / x
        else:
            goal = "< %d ms" % x
            met = ours is not None and ours < x
        met = "ok" if met else "MISSED"
    ratio_text = "-" if ratio is None else ("%.2fx" % ratio if ratio >= 0.1 else "1/%.0f" % (1 / ratio))
    return (what, fmt_ms(ours), reference, ratio_text, goal, met)


if __name__ == "__main__":
    main()
