// The page's first script, the module the entry page names and every module it imports statically, is
// all that the window runs before the sign-in form is on screen. It stays small: React, the router, the
// backend client and the views come after the form. Measured on a real build, in the bytes the program's
// scheme serves (it answers uncompressed). The same build also shows that the export worker runs as a worker
// runs it.
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInNewContext } from "node:vm";

import { build, createLogger, type Logger } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { START_FORM_TEXT_KEYS } from "../auth/start_form_keys";
import { messagesOf } from "../core/languages/all_messages";
import { LOCALES } from "../core/languages/locales";

const FIRST_SCRIPT_LIMIT_BYTES = 150 * 1024;

interface ManifestChunk {
  file: string;
  name?: string;
  isEntry?: boolean;
  imports?: string[];
  dynamicImports?: string[];
}

const ui = fileURLToPath(new URL("..", import.meta.url));
let out = "";
const warnings: string[] = [];

/** A logger that keeps the build's warnings and errors for the test to read. */
function recordingLogger(): Logger {
  const logger = createLogger("silent");
  const keep = (msg: string) => {
    warnings.push(msg);
  };
  return { ...logger, warn: keep, warnOnce: keep, error: keep };
}
let manifest: Record<string, ManifestChunk> = {};

/** The entry and every chunk it reaches by static imports, each once. */
function firstScript(): string[] {
  const entry = manifest["index.html"];
  if (entry === undefined) throw new Error("the build has no entry for index.html");
  const files = new Set<string>();
  const visit = (chunk: ManifestChunk) => {
    if (files.has(chunk.file)) return;
    files.add(chunk.file);
    for (const key of chunk.imports ?? []) visit(manifest[key]!);
  };
  visit(entry);
  return [...files];
}

const code = (file: string) => readFileSync(join(out, file), "utf8");

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), "ondrel-first-script-"));
  // The build the program embeds: Vitest's NODE_ENV of "test" would give React's development build.
  const testEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({
      root: ui,
      configFile: join(ui, "vite.config.ts"),
      customLogger: recordingLogger(),
      build: { outDir: out, emptyOutDir: true, manifest: true },
    });
  } finally {
    process.env.NODE_ENV = testEnv;
  }
  manifest = JSON.parse(readFileSync(join(out, ".vite", "manifest.json"), "utf8")) as Record<string, ManifestChunk>;
}, 600_000);

afterAll(() => {
  if (out !== "") rmSync(out, { recursive: true, force: true });
});

describe("the page's first script", () => {
  it("is at most 150 KB, the entry with what it imports statically", () => {
    const files = firstScript();
    const sizes = files.map((file) => [file, statSync(join(out, file)).size] as const);
    const total = sizes.reduce((sum, [, size]) => sum + size, 0);
    console.info("[first script]", sizes.map(([f, s]) => `${f} ${s} B`).join(", "), `total ${total} B`);
    expect(total).toBeGreaterThan(0);
    expect(total).toBeLessThanOrEqual(FIRST_SCRIPT_LIMIT_BYTES);
  });

  it("is the module the entry page loads, and nothing else is preloaded beside it", () => {
    const html = readFileSync(join(out, "index.html"), "utf8");
    const scripts = [...html.matchAll(/<script[^>]*\bsrc="\/([^"]+)"/g)].map((m) => m[1]);
    const preloads = [...html.matchAll(/<link[^>]*rel="modulepreload"[^>]*href="\/([^"]+)"/g)].map((m) => m[1]);
    expect(scripts).toEqual([manifest["index.html"]!.file]);
    for (const file of preloads) expect(firstScript()).toContain(file);
  });

  it("paints the sign-in form itself and loads the views later", () => {
    const files = firstScript();
    const first = files.map(code).join("\n");
    expect(first).toContain("auth-card");
    // The views, React among them, come from a chunk that the first script only imports on demand.
    const views = Object.values(manifest).find((chunk) => chunk.name === "start_page" && chunk.file.endsWith(".js"));
    expect(views).toBeDefined();
    expect(files).not.toContain(views!.file);
    expect(manifest["index.html"]!.dynamicImports?.map((key) => manifest[key]!.file)).toContain(views!.file);
  });

  it("carries the form's texts in every language, and no other text of the catalogues", () => {
    const first = firstScript().map(code).join("\n");
    const formTexts = new Set<string>();
    for (const { code: locale } of LOCALES) {
      for (const key of START_FORM_TEXT_KEYS) {
        const text = messagesOf(locale)[key]!;
        formTexts.add(text);
        expect(first, `${locale} ${key}`).toContain(JSON.stringify(text).slice(1, -1));
      }
    }
    // Long enough to be the catalogue's and nothing else's.
    const others = LOCALES.flatMap(({ code: locale }) => Object.values(messagesOf(locale))).filter((t) => t.length >= 24 && !formTexts.has(t));
    expect(others.length).toBeGreaterThan(100);
    expect(others.filter((text) => first.includes(text))).toEqual([]);
  });

  it("comes with the entry page's style sheet in the page itself", () => {
    const html = readFileSync(join(out, "index.html"), "utf8");
    expect(html).not.toMatch(/<link[^>]*rel="stylesheet"/);
    expect(html).toContain(".auth-card");
    expect(readdirSync(join(out, "assets")).filter((f) => f.startsWith("index-") && f.endsWith(".css"))).toEqual([]);
  });
});

describe("the page's build", () => {
  // A warning in the build's output reads as a fault to whoever builds the program for the first time.
  it("warns of nothing, the size of its chunks included", () => {
    expect(warnings).toEqual([]);
  });
});

describe("the export worker's script", () => {
  // A worker has no document: a script that reaches for one fails at its first entity and every export
  // falls back to the window's thread. Run as a worker runs it, with a global scope and no document.
  it("answers with the export's HTML in a scope that has no document", () => {
    const workers = readdirSync(join(out, "assets")).filter((f) => f.startsWith("export_html_worker-"));
    expect(workers).toHaveLength(1);
    const answers: unknown[] = [];
    const scope: Record<string, unknown> = { postMessage: (data: unknown) => answers.push(data) };
    scope.self = scope;
    runInNewContext(code(join("assets", workers[0]!)), scope);
    (scope.onmessage as (event: { data: unknown }) => void)({ data: "# Fees &amp; costs &copy; 2024" });
    expect(answers).toHaveLength(1);
    expect(answers[0]).toContain("Fees &#x26; costs © 2024");
  });
});
