import { describe, expect, it } from "vitest";

import { buildExecutionRequest, deletionTargetOf, executionDelimiter, skippedToastKey } from "./execution_request";
import type { ReviewItem } from "./execution_types";
import { organizeOperationId } from "./operation_ids";
import { applyReviewOf, reviewItemsOf } from "./review_items";

const item = (over: Partial<ReviewItem> & Pick<ReviewItem, "id" | "operationType">): ReviewItem => ({ status: "accepted", ...over });

describe("operation ids", () => {
  it.each([
    ["call_1", 0, { operationType: "rename", sourcePath: "/a/b.pdf" }, "op-call_1-0-17-rename|/a/b.pdf|0"],
    [undefined, 2, { sourcePath: "x" }, "op-local-2-4-|x|2"],
    ["", 1, {}, "op-local-1-3-||1"],
    ["c", 3, { operationType: "move", sourcePath: "/Users/pat/Clients/Smith/2024/Receipts/very-long.pdf" }, "op-c-3-59-move|/Users/pat/Clients/Smith/2024/Receipts/very"],
  ])("tool call %s, index %i, %o → %s", (toolCallId, index, operation, id) => {
    expect(organizeOperationId(toolCallId, index, operation)).toBe(id);
  });

  it("gives review rows stable ids, inferred types and the stored statuses", () => {
    const operations = [{ sourcePath: "/r/a.pdf", destinationPath: "/r/x/a.pdf" }, { destinationPath: "/r/new" }, { sourcePath: "/r/old.pdf" }, {}];
    const ids = operations.map((op, i) => organizeOperationId("t", i, op));
    const items = reviewItemsOf(operations, "t", { acceptedOperations: [ids[0]!], dismissedOperations: [ids[2]!] });
    expect(items.map((i) => [i.operationType, i.status])).toEqual([
      ["move", "accepted"],
      ["createDirectory", "pending"],
      ["deleteFile", "dismissed"],
      ["move", "pending"],
    ]);
    expect(reviewItemsOf(operations, "t").map((i) => i.id)).toEqual(ids);
  });

  it.each([
    [["accepted", "accepted"], "apply"],
    [["accepted", "pending"], "partial"],
    [["dismissed", "pending"], "dismiss_all"],
  ] as const)("applying rows %o reports %s with every other row dismissed", (statuses, action) => {
    const review = applyReviewOf(statuses.map((status, i) => ({ id: `o${i}`, status })));
    expect(review.action).toBe(action);
    expect([...review.acceptedOperations, ...review.dismissedOperations].sort()).toEqual(statuses.map((_s, i) => `o${i}`));
  });
});

describe("execution request", () => {
  it("resolves paths against the picked root, keeps the order and leaves out rows that are not accepted", () => {
    const build = buildExecutionRequest(
      [
        item({ id: "1", operationType: "createDirectory", destinationPath: "Invoices" }),
        item({ id: "2", operationType: "move", sourcePath: "a.pdf", destinationPath: "Invoices/a.pdf" }),
        item({ id: "3", operationType: "move", sourcePath: "b.pdf", destinationPath: "Invoices/b.pdf", status: "dismissed" }),
        item({ id: "4", operationType: "rename", sourcePath: "/r/c.pdf", destinationPath: "/r/c-model.pdf", editedDestinationPath: "/r/C-edited.pdf" }),
        item({ id: "5", operationType: "move", sourcePath: "d.pdf", destinationPath: "e.pdf", status: "pending" }),
      ],
      "/r/",
    );
    expect(build.operations).toEqual([
      { id: "1", operation: "createDirectory", destinationPath: "/r/Invoices" },
      { id: "2", operation: "move", sourcePath: "/r/a.pdf", destinationPath: "/r/Invoices/a.pdf" },
      { id: "4", operation: "rename", sourcePath: "/r/c.pdf", destinationPath: "/r/C-edited.pdf" },
    ]);
  });

  it.each([
    ["the source, never the destination the model attached", { sourcePath: "/r/a.pdf", destinationPath: "/r/b.pdf" }, "/r/a.pdf", "/r/a.pdf"],
    ["the edited path when the user edited it", { sourcePath: "/r/a.pdf", destinationPath: "/r/b.pdf", editedDestinationPath: "/r/c.pdf" }, "/r/c.pdf", "/r/c.pdf"],
    ["the destination when there is nothing else", { destinationPath: "old" }, "old", "/r/old"],
  ])("a deletion trashes %s, and that is the path shown", (_name, paths, shown, trashed) => {
    const row = item({ id: "d", operationType: "deleteFile", ...paths });
    expect(deletionTargetOf(row)).toBe(shown);
    expect(buildExecutionRequest([row], "/r").operations).toEqual([{ id: "d", operation: "deleteFile", sourcePath: trashed }]);
  });

  it("a root with a trailing separator joins with one", () => {
    expect(buildExecutionRequest([item({ id: "1", operationType: "move", sourcePath: "a.pdf", destinationPath: "x/a.pdf" })], "/R/").operations).toEqual([
      { id: "1", operation: "move", sourcePath: "/R/a.pdf", destinationPath: "/R/x/a.pdf" },
    ]);
  });

  it.each([
    ["a rename whose edited name holds a colon", [item({ id: "r", operationType: "rename", sourcePath: "/r/a.pdf", editedDestinationPath: "/r/a:b.pdf" })], { skippedRenames: ["r"] }, "applyBlockedRenameInvalidFilename"],
    ["a move to a name over 255 bytes", [item({ id: "m", operationType: "move", sourcePath: "/r/a.pdf", destinationPath: `/r/x/${"é".repeat(130)}.pdf` })], { skippedMoves: ["m"] }, "applyBlockedMoveInvalidFilename"],
    [
      "both kinds",
      [
        item({ id: "r", operationType: "rename", sourcePath: "/r/a.pdf", destinationPath: "/r/a?.pdf" }),
        item({ id: "m", operationType: "move", sourcePath: "/r/b.pdf" }),
      ],
      { skippedRenames: ["r"], skippedMoves: ["m"] },
      "applyBlockedInvalidDestinationFilename",
    ],
  ])("%s is skipped with its warning", (_name, items, skipped, toast) => {
    const build = buildExecutionRequest(items, "/r");
    expect(build.operations).toEqual([]);
    expect({ skippedRenames: build.skippedRenames, skippedMoves: build.skippedMoves }).toEqual({ skippedRenames: [], skippedMoves: [], ...skipped });
    expect(skippedToastKey(build)).toBe(toast);
  });

  it("drops renames to their own path instead of failing the batch, and skips rows a review surface blocks", () => {
    const build = buildExecutionRequest(
      [
        item({ id: "same", operationType: "rename", sourcePath: "c.pdf", destinationPath: "/r/c.pdf" }),
        item({ id: "blocked", operationType: "rename", sourcePath: "/r/d.pdf", destinationPath: "/r/Acme-INV_1.pdf" }),
        item({ id: "ok", operationType: "rename", sourcePath: "/r/e.pdf", destinationPath: "/r/E.pdf" }),
      ],
      "/r",
      { isBlocked: (row) => row.id === "blocked" },
    );
    expect(build.droppedNoOps).toEqual(["same"]);
    expect(build.skippedRenames).toEqual(["blocked"]);
    expect(build.operations.map((op) => op.id)).toEqual(["ok"]);
    expect(skippedToastKey({ skippedRenames: [], skippedMoves: [] })).toBeUndefined();
  });

  it.each([
    ["a name files cannot use", item({ id: "same", operationType: "rename", sourcePath: "/r/a:b.pdf", destinationPath: "/r/a:b.pdf" }), {}],
    ["a name a review surface blocks", item({ id: "same", operationType: "rename", sourcePath: "/r/notes.pdf", destinationPath: "/r/notes.pdf" }), { isBlocked: () => true }],
    ["a move written with backslashes", item({ id: "same", operationType: "move", sourcePath: "\\r\\a.pdf", destinationPath: "/r/a.pdf/" }), {}],
  ])("drops a row already in place with %s as in place, leaving nothing out for it", (_case, same, options) => {
    const build = buildExecutionRequest([same], "/r", options);
    expect(build.droppedNoOps).toEqual(["same"]);
    expect([build.skippedRenames, build.skippedMoves, build.operations]).toEqual([[], [], []]);
    expect(skippedToastKey(build)).toBeUndefined();
  });

  it.each([
    ["-", "-"],
    ["_", "_"],
    [".", "."],
    [" ", " "],
    ["", "-"],
    [undefined, "-"],
    [null, "-"],
    ["/", "-"],
    ["\\", "-"],
    ["--", "-"],
    ["\u0007", "-"],
  ])("the organisation's delimiter %j reaches the executor as %j", (delimiter, expected) => {
    expect(executionDelimiter(delimiter)).toBe(expected);
  });
});
