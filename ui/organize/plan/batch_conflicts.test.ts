import { describe, expect, it } from "vitest";

import { findBatchConflicts, type BatchOperation } from "./batch_conflicts";
import { CANNOT_INFER_TYPE, inferOperationType } from "./plan_operations";

describe("operation type and root resolution", () => {
  it.each([
    [{ operationType: "rename", sourcePath: "a" }, "rename"],
    [{ sourcePath: "a", destinationPath: "b" }, "move"],
    [{ destinationPath: "b" }, "createDirectory"],
    [{ sourcePath: "a" }, "deleteFile"],
    [{ sourcePath: "  ", destinationPath: "b" }, "createDirectory"],
  ])("%o is a %s", (operation, type) => {
    expect(inferOperationType(operation)).toBe(type);
  });

  it("refuses an operation without any path", () => {
    expect(() => inferOperationType({})).toThrow(CANNOT_INFER_TYPE);
  });

});

describe("batch conflicts", () => {
  const codes = (ops: BatchOperation[]) => findBatchConflicts(ops).issues.map((issue) => issue.code);

  it("two renames of one file, differing only in case and separators, share a source", () => {
    const conflicts = findBatchConflicts([
      { operationType: "rename", sourcePath: "C:\\R\\A.pdf", destinationPath: "C:\\R\\x.pdf" },
      { operationType: "rename", sourcePath: "c:/r/a.pdf/", destinationPath: "C:\\R\\y.pdf" },
    ]);
    expect(conflicts.issues).toEqual([
      { code: "duplicateSource", message: "2 operations reference the same source file (paths: 'C:\\R\\A.pdf', 'c:/r/a.pdf/')" },
    ]);
    expect([...conflicts.duplicateSourceIndices]).toEqual([0, 1]);
  });

  it("A→B then B→C is one chain listing both; the reverse order is not", () => {
    const chain = findBatchConflicts([
      { operationType: "move", sourcePath: "/r/a", destinationPath: "/r/b" },
      { operationType: "move", sourcePath: "/r/b", destinationPath: "/r/c" },
    ]);
    expect(chain.issues).toEqual([{ code: "chainRename", message: "Rename chain detected (e.g. A→B then B→C); use one operation with the final destination path" }]);
    expect([...chain.chainIndices]).toEqual([0, 1]);
    expect(
      codes([
        { operationType: "move", sourcePath: "/r/b", destinationPath: "/r/c" },
        { operationType: "move", sourcePath: "/r/a", destinationPath: "/r/b" },
      ]),
    ).toEqual([]);
  });

  it("shared destinations are reported with their sources; new folders and deletions are not", () => {
    expect(
      findBatchConflicts([
        { operationType: "move", sourcePath: "/r/a.pdf", destinationPath: "/r/x/A.pdf" },
        { operationType: "move", destinationPath: "/r/x/a.pdf/" },
        { operationType: "createDirectory", destinationPath: "/r/x" },
        { operationType: "createDirectory", destinationPath: "/r/x" },
        { operationType: "deleteFile", sourcePath: "/r/q", destinationPath: "/r/x" },
      ]).issues,
    ).toEqual([
      {
        code: "duplicateDestination",
        message: "2 operations share destination '/r/x/A.pdf' (sources: '/r/a.pdf', 'operation[1]'); the executor will auto-suffix on apply",
      },
    ]);
  });
});
