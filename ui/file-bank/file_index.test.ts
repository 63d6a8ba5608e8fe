import { describe, expect, it } from "vitest";

import { carryIndex, fileAtPath, locateByPath } from "./file_index";
import type { FileBankEntry, FileBankFile } from "./state";

const pending = (localPath: string): FileBankFile => ({ localPath, hasSidecar: false, status: "pending" });

describe("the file index handed on", () => {
  it("finds a replaced file at its path, and one that moved at its new path", () => {
    const from: FileBankEntry[] = [{ localPath: "/c", files: [pending("/c/a.pdf"), pending("/c/b.pdf")], status: "processing" }];
    expect(locateByPath(from, "/c/b.pdf")).toEqual({ entryIndex: 0, fileIndex: 1 });

    for (const file of [pending("/c/b.pdf"), pending("/c/moved/b.pdf")]) {
      const to: FileBankEntry[] = [{ ...from[0]!, files: [from[0]!.files[0]!, file] }];
      carryIndex(from, to, { entryIndex: 0, fileIndex: 1 }, file);
      expect(fileAtPath(to, file.localPath)).toBe(file);
      expect(fileAtPath(to, "/c/a.pdf")).toBe(from[0]!.files[0]);
    }
  });
});
