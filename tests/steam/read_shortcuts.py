"""Reads a binary shortcuts.vdf with python3-vdf and prints it as JSON: every
list as an array of [key, value] pairs in file order, repeated keys kept.

    read_shortcuts.py FILE
"""
import json
import sys

import vdf


def pairs(node):
    if isinstance(node, vdf.VDFDict):
        return [[key, pairs(value)] for key, value in node.items()]
    return node


with open(sys.argv[1], "rb") as f:
    tree = vdf.binary_loads(f.read(), mapper=vdf.VDFDict, merge_duplicate_keys=False)
print(json.dumps(pairs(tree)))
