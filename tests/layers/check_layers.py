#!/usr/bin/env python3
"""Checks the module graph of src/ against docs/layers.txt.

Reads every '#include "module/..."' line under src/ and every
target_link_libraries line of src/*/CMakeLists.txt; fails when a module
depends on one of a higher layer, when the modules' dependencies form a cycle,
or when a module folder and the layers file disagree.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s+"([A-Za-z0-9_]+)/', re.MULTILINE)
ADD_LIBRARY = re.compile(r'add_library\(\s*(q2_\w+)')
LINK = re.compile(r'target_link_libraries\(\s*(\S+)([^)]*)\)', re.DOTALL)
SOURCE_SUFFIXES = {".cpp", ".h", ".mm", ".inc"}


def read_layers(path):
    """{module: layer index} from the layers file."""
    layers = {}
    index = -1
    for number, raw in enumerate(path.read_text().splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            index += 1
        elif ":" in line and index >= 0:
            module = line.split(":", 1)[0].strip()
            if module in layers:
                sys.exit(f"{path}:{number}: {module} is placed twice")
            layers[module] = index
        else:
            sys.exit(f"{path}:{number}: not a layer or a module line: {raw}")
    return layers



def include_graph(src, modules):
    graph = {m: set() for m in modules}
    where = {}
    for module in modules:
        for file in sorted((src / module).rglob("*")):
            if file.suffix not in SOURCE_SUFFIXES:
                continue
            for target in INCLUDE.findall(file.read_text(errors="replace")):
                if target in modules and target != module:
                    graph[module].add(target)
                    where.setdefault((module, target), file.relative_to(src.parent))
    return graph, where


def link_graph(src, modules):
    owner = {}
    lists = sorted(src.glob("*/**/CMakeLists.txt"))
    for cmake in lists:
        module = cmake.relative_to(src).parts[0]
        for target in ADD_LIBRARY.findall(cmake.read_text()):
            owner[target] = module
    graph = {m: set() for m in modules}
    where = {}
    for cmake in lists:
        for target, libraries in LINK.findall(cmake.read_text()):
            module = owner.get(target)
            if module is None:
                continue
            for library in libraries.split():
                other = owner.get(library)
                if other is not None and other != module:
                    graph[module].add(other)
                    where.setdefault((module, other), cmake.relative_to(src.parent))
    return graph, where


def find_cycle(graph):
    """One cycle as a list of modules, first repeated last; None when there is none."""
    state = {}
    for start in sorted(graph):
        if start in state:
            continue
        stack = [(start, iter(sorted(graph[start])))]
        path = [start]
        state[start] = "open"
        while stack:
            node, children = stack[-1]
            child = next(children, None)
            if child is None:
                state[node] = "done"
                stack.pop()
                path.pop()
            elif state.get(child) == "open":
                return path[path.index(child):] + [child]
            elif child not in state:
                state[child] = "open"
                stack.append((child, iter(sorted(graph[child]))))
                path.append(child)
    return None


def check(kind, lines, graph, where, layers, names):
    faults = []
    for module in sorted(graph):
        for other in sorted(graph[module]):
            if layers[other] > layers[module]:
                faults.append(f"{where[(module, other)]}: {module} ({names[layers[module]]}) {kind} "
                              f"{other} of the higher layer {names[layers[other]]}")
    cycle = find_cycle(graph)
    if cycle:
        steps = ", ".join(f"{a} -> {b} ({where[(a, b)]})" for a, b in zip(cycle, cycle[1:]))
        faults.append(f"the {lines} form a cycle: {steps}")
    return faults


def layer_names(path):
    return [line.strip()[1:-1] for line in path.read_text().splitlines() if line.strip().startswith("[")]


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
    src = root / "src"
    layers_file = root / "docs" / "layers.txt"
    layers = read_layers(layers_file)
    names = layer_names(layers_file)
    folders = {p.name for p in src.iterdir() if p.is_dir()}

    faults = [f"src/{m}: not placed in {layers_file.name}" for m in sorted(folders - layers.keys())]
    faults += [f"{layers_file.name}: {m} has no folder in src/" for m in sorted(layers.keys() - folders)]
    if not faults:
        faults += check("includes", "#include lines", *include_graph(src, folders), layers, names)
        faults += check("links", "link lines", *link_graph(src, folders), layers, names)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
