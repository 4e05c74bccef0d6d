#!/usr/bin/env python3
"""python3-vdf against the same 10,000 shortcuts: writes the file the C++
benchmark reads, then prints the best read and write times in milliseconds
as JSON. Usage: vdf_reference.py OUT_FILE [repeats]"""
import json
import sys
import time

import vdf


def shortcuts(count):
    entries = {}
    for i in range(count):
        n = str(i)
        entries[n] = {
            "appid": -1000 - i,
            "AppName": "Game " + n,
            "Exe": '"/Applications/Game %s.app/Contents/MacOS/game"' % n,
            "StartDir": '"/Applications/Game %s.app/Contents/MacOS/"' % n,
            "icon": "/Users/player/icons/%s.png" % n,
            "ShortcutPath": "",
            "LaunchOptions": "--play",
            "IsHidden": 0,
            "AllowDesktopConfig": 1,
            "AllowOverlay": 1,
            "OpenVR": 0,
            "LastPlayTime": 1700000000 + i,
            "tags": {"0": "favorite"},
        }
    return {"shortcuts": entries}


def best_ms(fn, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best * 1000


def main():
    out = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    data = vdf.binary_dumps(shortcuts(10000))
    with open(out, "wb") as f:
        f.write(data)
    tree = vdf.binary_loads(data)
    print(json.dumps({
        "vdf/read_10000": best_ms(lambda: vdf.binary_loads(data), repeats),
        "vdf/write_10000": best_ms(lambda: vdf.binary_dumps(tree), repeats),
    }))


if __name__ == "__main__":
    main()
