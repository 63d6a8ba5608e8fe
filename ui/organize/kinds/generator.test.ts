import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";

import { describe, expect, it } from "vitest";

const script = fileURLToPath(new URL("../../../scripts/generate-kqdw-schema-config", import.meta.url));

describe("generate-kqdw-schema-config", () => {
  it("committed output matches its inputs", () => {
    expect(() => execFileSync(process.execPath, [script, "--check"], { stdio: "pipe" })).not.toThrow();
  });

  it("refuses an unknown argument", () => {
    expect(() => execFileSync(process.execPath, [script, "--bogus"], { stdio: "pipe" })).toThrow(/unknown argument --bogus/);
  });
});
