import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { afterEach, describe, expect, it } from "vitest";

const script = fileURLToPath(new URL("../../../scripts/generate-kqdw-schema-config", import.meta.url));
const inputs = fileURLToPath(new URL("../../../scripts/kqdw-schema", import.meta.url));
const committed = fileURLToPath(new URL("./generated/kqdw_schema_config.ts", import.meta.url));

const run = (...args: string[]) => execFileSync(process.execPath, [script, ...args], { stdio: "pipe", encoding: "utf8" });

const temps: string[] = [];
function tempCopyOfInputs(): string {
  const dir = mkdtempSync(join(tmpdir(), "kqdw-schema-"));
  temps.push(dir);
  cpSync(inputs, join(dir, "in"), { recursive: true });
  return dir;
}

// The inputs as far as the edits below reach into them.
interface Segment {
  field: string;
  fieldType: string;
  required: boolean;
  enumValues?: string[];
}
type Classifications = Array<{ kind: string; namingTemplate: Segment[] }>;
type Schemas = Record<string, Segment[]>;
type Versions = Record<string, number>;

/** An edit of one input file, whose JSON it takes as the given shape. */
const editOf =
  <T,>(edit: (value: T) => void) =>
  (value: unknown) =>
    edit(value as T);

function editJson(file: string, edit: (value: unknown) => void) {
  const value = JSON.parse(readFileSync(file, "utf8"));
  edit(value);
  writeFileSync(file, JSON.stringify(value));
}

afterEach(() => {
  for (const dir of temps.splice(0)) rmSync(dir, { recursive: true, force: true });
});

describe("generate-kqdw-schema-config", () => {
  it("committed output matches its inputs", () => {
    expect(() => run("--check")).not.toThrow();
  });

  it("writes the same output from a copy of the inputs, and --check then passes", () => {
    const dir = tempCopyOfInputs();
    const out = join(dir, "out.ts");
    expect(() => run("--check", "--input", join(dir, "in"), "--output", out)).toThrow(/out of date/);
    run("--input", join(dir, "in"), "--output", out);
    expect(readFileSync(out, "utf8")).toBe(readFileSync(committed, "utf8"));
    expect(() => run("--check", "--input", join(dir, "in"), "--output", out)).not.toThrow();
  });

  it.each([
    [
      "a template field the schema lacks",
      "classifications.json",
      editOf<Classifications>((c) => c[0]!.namingTemplate.push({ field: "colour", fieldType: "text", required: false })),
      /naming template of invoice, segment "colour": not a field of the kind's schema/,
    ],
    [
      "a template type that differs from the schema",
      "classifications.json",
      editOf<Classifications>((c) => (c[0]!.namingTemplate[1]!.fieldType = "text")),
      /segment "invoice_date": type text differs from the schema's date/,
    ],
    [
      "a kind without a version",
      "metadata-versions.json",
      editOf<Versions>((v) => delete v.receipt),
      /no version for receipt/,
    ],
    [
      "an enumeration on a number field",
      "extraction-schemas.json",
      editOf<Schemas>((s) => (s.invoice![16]!.enumValues = ["2024"])),
      /field "tax_year": only text fields have enumerations/,
    ],
    [
      "a field listed twice",
      "extraction-schemas.json",
      editOf<Schemas>((s) => s.check!.push({ field: "memo", fieldType: "text", required: false })),
      /schema of check, field "memo": listed twice/,
    ],
  ])("refuses %s", (_name, file, edit, message) => {
    const dir = tempCopyOfInputs();
    editJson(join(dir, "in", file), edit);
    expect(() => run("--input", join(dir, "in"), "--output", join(dir, "out.ts"))).toThrow(message);
  });

  it("refuses an unknown argument", () => {
    expect(() => run("--bogus")).toThrow(/unknown argument --bogus/);
  });
});
