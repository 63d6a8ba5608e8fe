import { describe, expect, it, vi } from "vitest";

import type { BatchOperation } from "./batch_conflicts";
import type * as planOperations from "./plan_operations";

const normalised = vi.hoisted(() => ({ count: 0 }));

vi.mock("./plan_operations", async (importOriginal) => {
  const actual = await importOriginal<typeof planOperations>();
  return {
    ...actual,
    slashPath: (path: string) => {
      normalised.count += 1;
      return actual.slashPath(path);
    },
  };
});

const { findBatchConflicts } = await import("./batch_conflicts");

describe("batch conflicts over a large batch", () => {
  it("normalises each path a bounded number of times and still finds the one chain in 2,000 renames", () => {
    const count = 2_000;
    const operations: BatchOperation[] = Array.from({ length: count }, (_, i) => ({
      operationType: "rename",
      sourcePath: `/r/in/${i}.pdf`,
      destinationPath: `/r/out/${i}.pdf`,
    }));
    // One A→B then B→C pair, far apart, so a scan limited to neighbours would miss it.
    operations[count - 1] = { operationType: "rename", sourcePath: "/r/out/3.pdf", destinationPath: "/r/final.pdf" };
    normalised.count = 0;
    const found = findBatchConflicts(operations);
    expect([...found.chainIndices]).toEqual([3, count - 1]);
    expect(found.duplicateSourceIndices.size).toBe(0);
    // Pairwise comparison normalises millions of paths; indexing normalises each a few times.
    expect(normalised.count).toBeLessThanOrEqual(4 * count);
  });
});
