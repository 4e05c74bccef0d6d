// No two page modules import each other, directly or through a longer chain:
// the imports of every .ts file under src/ make a graph, and each cycle in it
// is named.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, posix } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const src = fileURLToPath(new URL("../../src/", import.meta.url));

/** Every .ts file under src/ with its text, by its path there ("screens/home.ts"). */
function source_files(folder = ""): Map<string, string> {
  const files = new Map<string, string>();
  for (const name of readdirSync(join(src, folder))) {
    const path = folder === "" ? name : `${folder}/${name}`;
    if (statSync(join(src, path)).isDirectory()) {
      for (const [sub, text] of source_files(path)) files.set(sub, text);
    } else if (name.endsWith(".ts")) {
      files.set(path, readFileSync(join(src, path), "utf8"));
    }
  }
  return files;
}

const relative_imports = [
  /^\s*(?:import|export)\b[^;]*?\bfrom\s*"(\.\.?\/[^"]*)"/gm, // import … from, export … from, over several lines
  /^\s*import\s*"(\.\.?\/[^"]*)"/gm, // import for its side effects
  /\bimport\(\s*"(\.\.?\/[^"]*)"\s*\)/g, // import() at run time
];

/** The files each file imports, among the given ones. */
function import_graph(files: Map<string, string>): Map<string, string[]> {
  const graph = new Map<string, string[]>();
  for (const [file, text] of files) {
    const targets = new Set<string>();
    for (const pattern of relative_imports) {
      for (const match of text.matchAll(pattern)) {
        const name = posix.normalize(posix.join(posix.dirname(file), match[1]));
        const target = [`${name}.ts`, name, `${name}/index.ts`].find((candidate) => files.has(candidate));
        if (target !== undefined) targets.add(target);
      }
    }
    graph.set(file, [...targets].sort());
  }
  return graph;
}

/** One cycle per import that leads back to a file still being walked, as "a.ts -> b.ts -> a.ts". */
function import_cycles(graph: Map<string, string[]>): string[] {
  const cycles: string[] = [];
  const done = new Set<string>();
  const walking: string[] = [];
  const walk = (file: string): void => {
    walking.push(file);
    for (const target of graph.get(file) ?? []) {
      const at = walking.indexOf(target);
      if (at >= 0) cycles.push([...walking.slice(at), target].join(" -> "));
      else if (!done.has(target)) walk(target);
    }
    walking.pop();
    done.add(file);
  };
  for (const file of [...graph.keys()].sort()) if (!done.has(file)) walk(file);
  return cycles;
}

const cycles_of = (files: Record<string, string>): string[] => import_cycles(import_graph(new Map(Object.entries(files))));

const cases: Array<{ name: string; files: Record<string, string>; cycles: string[] }> = [
  {
    name: "a chain without a way back",
    files: { "a.ts": 'import { b } from "./b";', "b.ts": 'import { c } from "./c";', "c.ts": "" },
    cycles: [],
  },
  {
    name: "two files importing each other",
    files: { "a.ts": 'import { b } from "./b";', "b.ts": 'import { a } from "./a";' },
    cycles: ["a.ts -> b.ts -> a.ts"],
  },
  {
    name: "three files across folders, a type import over several lines and a re-export",
    files: {
      "a.ts": 'import { b } from "./screens/b";',
      "screens/b.ts": 'import type {\n  C,\n  D,\n} from "../c";',
      "c.ts": 'export { a } from "./a";',
    },
    cycles: ["a.ts -> screens/b.ts -> c.ts -> a.ts"],
  },
  {
    name: "an import for side effects and one at run time",
    files: { "a.ts": 'import "./b";', "b.ts": 'void import("./a");' },
    cycles: ["a.ts -> b.ts -> a.ts"],
  },
  {
    name: "a comment, a package, a style sheet and a missing file",
    files: {
      "a.ts": '// import { b } from "./b";\nimport { x } from "vitest";\nimport "./style.css";\nimport { y } from "./gone";',
      "b.ts": 'import { a } from "./a";',
    },
    cycles: [],
  },
];

describe("import cycles", () => {
  it("no module under src/ imports itself back, directly or through others", () => {
    expect(import_cycles(import_graph(source_files()))).toEqual([]);
  });

  it.each(cases)("finds the cycles of $name", ({ files, cycles }) => {
    expect(cycles_of(files)).toEqual(cycles);
  });
});
