import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

// The lint keeps path cutting in base/paths.ts: a second copy elsewhere is refused with a pointer to it.
const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const eslint = new ESLint({ cwd: root });

async function pathMessages(code: string, file: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: join(root, file) });
  return (result?.messages ?? []).filter((message) => message.ruleId === "no-restricted-syntax").map((message) => message.message);
}

describe("the path lint", () => {
  it.each([
    ['p.lastIndexOf("/")', "Cut paths with baseName"],
    ['p.lastIndexOf("\\\\")', "Cut paths with baseName"],
    ['p.split("/").pop()', "Take a path's last name with baseName"],
    ['p.split("/").at(-1)', "Take a path's last name with baseName"],
  ])("refuses %s outside base/paths.ts", async (cut, message) => {
    const messages = await pathMessages(`export const cut = (p: string) => ${cut};\n`, "organize/review/new_helper.ts");
    expect(messages).toHaveLength(1);
    expect(messages[0]).toContain(message);
  });

  it.each([
    ['p.lastIndexOf(".")', "organize/review/new_helper.ts"],
    ['p.split("/").filter((part) => part !== "")', "organize/review/new_helper.ts"],
    ['p.lastIndexOf("/")', "base/paths.ts"],
  ])("lets %s stand in %s", async (code, file) => {
    expect(await pathMessages(`export const cut = (p: string) => ${code};\n`, file)).toEqual([]);
  });
});
