import { readdirSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import ts from "typescript";
import { describe, expect, it } from "vitest";

// The type check is the only thing that reads test files and helpers as TypeScript (Vitest strips types
// without checking them), so a folder left out of the project goes unchecked without anyone noticing.
const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const notSource = new Set(["node_modules", "dist"]);

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name.startsWith(".") || notSource.has(entry.name)) return [];
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

describe("the page's type check", () => {
  it("covers every TypeScript file of the page", () => {
    const configPath = join(root, "tsconfig.json");
    const config = ts.readConfigFile(configPath, ts.sys.readFile);
    expect(config.error).toBeUndefined();
    const parsed = ts.parseJsonConfigFileContent(config.config, ts.sys, root, undefined, configPath);
    const checked = new Set(parsed.fileNames.map((name) => relative(root, name)));
    const unchecked = sourceFiles(root)
      .map((name) => relative(root, name))
      .filter((name) => !checked.has(name));
    expect(unchecked).toEqual([]);
  });
});
