import { describe, expect, it } from "vitest";

import { messagesOf, scopeTranslator, createTranslator } from "../../../core/languages";
import { executionOrder, pathsOf, resolveOperations, type LooseOperation } from "./operations";
import { fileNameOf, operationSummary, resultLines } from "./summaries";

const rotate = (sourcePath: string, outputPath: string): LooseOperation => ({
  operationType: "rotatePages",
  sourcePath,
  pageNumbers: [1],
  rotationDegrees: 90,
  outputPath,
});
const merge = (sourcePaths: string[], outputPath: string): LooseOperation => ({ operationType: "merge", sourcePaths, outputPath });
const split = (sourcePath: string, ...outputs: string[]): LooseOperation => ({
  operationType: "split",
  sourcePath,
  segments: outputs.map((outputPath, i) => ({ startPage: i + 1, endPage: i + 1, outputPath })),
});

describe("the order in which accepted operations run", () => {
  it.each<{ name: string; operations: LooseOperation[]; accepted: number[]; order: number[] }>([
    {
      name: "a split that reads a rotation's output brings the rotation in, first",
      operations: [rotate("/r/a.pdf", "/r/a-rot.pdf"), split("/r/a-rot.pdf", "/r/p1.pdf", "/r/p2.pdf")],
      accepted: [1],
      order: [0, 1],
    },
    {
      name: "producers listed after their consumer still run before it",
      operations: [merge(["/r/x.pdf", "/r/y.pdf"], "/r/all.pdf"), rotate("/r/a.pdf", "/r/x.pdf"), rotate("/r/b.pdf", "/r/y.pdf")],
      accepted: [0],
      order: [1, 2, 0],
    },
    {
      name: "independent operations run by ascending position",
      operations: [rotate("/r/a.pdf", "/r/a2.pdf"), rotate("/r/b.pdf", "/r/b2.pdf"), rotate("/r/c.pdf", "/r/c2.pdf")],
      accepted: [2, 0],
      order: [0, 2],
    },
    {
      name: "a chain is pulled in link by link",
      operations: [rotate("/r/a.pdf", "/r/1.pdf"), rotate("/r/1.pdf", "/r/2.pdf"), split("/r/2.pdf", "/r/3.pdf")],
      accepted: [2],
      order: [0, 1, 2],
    },
    {
      name: "paths match trimmed and with either separator",
      operations: [rotate("/r/a.pdf", " /r/sub\\a2.pdf "), split("/r/sub/a2.pdf", "/r/p.pdf")],
      accepted: [1],
      order: [0, 1],
    },
    {
      name: "an operation that is not needed stays out",
      operations: [rotate("/r/a.pdf", "/r/a2.pdf"), rotate("/r/b.pdf", "/r/b2.pdf")],
      accepted: [1],
      order: [1],
    },
    {
      name: "a cycle falls back to ascending positions",
      operations: [rotate("/r/y.pdf", "/r/x.pdf"), rotate("/r/x.pdf", "/r/y.pdf")],
      accepted: [1],
      order: [0, 1],
    },
    {
      name: "positions outside the batch are ignored",
      operations: [rotate("/r/a.pdf", "/r/a2.pdf")],
      accepted: [0, 5, -1],
      order: [0],
    },
  ])("$name", ({ operations, accepted, order }) => {
    expect(executionOrder(operations, accepted)).toEqual(order);
  });
});

describe("resolving a batch against the picked root", () => {
  it("resolves relative paths and makes numbers of numeric texts", () => {
    const resolved = resolveOperations("/r/Clients", [
      { operationType: "rotatePages", sourcePath: "in/a.pdf", pageNumbers: ["1", 2], rotationDegrees: "90", outputPath: "/r/Clients/out.pdf" },
      { operationType: "split", sourcePath: "b.pdf", segments: [{ startPage: "1", endPage: 2, outputPath: "b-1.pdf" }] },
    ]);
    expect(resolved).toEqual([
      { operationType: "rotatePages", sourcePath: "/r/Clients/in/a.pdf", pageNumbers: [1, 2], rotationDegrees: 90, outputPath: "/r/Clients/out.pdf" },
      { operationType: "split", sourcePath: "/r/Clients/b.pdf", segments: [{ startPage: 1, endPage: 2, outputPath: "/r/Clients/b-1.pdf" }] },
    ]);
  });

  it.each<{ op: LooseOperation; message: string }>([
    { op: rotate("  ", "/r/o.pdf"), message: "Invalid or empty path for rotatePages.sourcePath." },
    { op: { operationType: "deletePages", sourcePath: "/r/a.pdf", excludePageNumbers: [1], outputPath: "" }, message: "Invalid or empty path for deletePages.outputPath." },
    { op: merge(["/r/a.pdf", ""], "/r/m.pdf"), message: "Invalid or empty path for merge.sourcePaths[1]." },
    { op: split("/r/a.pdf", "/r/1.pdf", " "), message: "Invalid or empty path for split.segments[1].outputPath." },
  ])("$message", ({ op, message }) => {
    expect(() => resolveOperations("/r", [op])).toThrow(message);
  });

  it("collects sources before outputs, every merge source and every segment", () => {
    expect(pathsOf([merge(["a.pdf", "b.pdf"], "m.pdf"), split("c.pdf", "c1.pdf", "c2.pdf")])).toEqual(["a.pdf", "b.pdf", "m.pdf", "c.pdf", "c1.pdf", "c2.pdf"]);
  });
});

describe("the card's lines", () => {
  const t = scopeTranslator(createTranslator("en", messagesOf("en")), "chat.editPdf");

  it.each<{ op: LooseOperation; line: string }>([
    { op: { ...rotate("/r/a.pdf", "/r/out/a-rotated.pdf"), pageNumbers: [1, 3] }, line: "Rotate pages 1, 3 by 90° → a-rotated.pdf" },
    { op: { operationType: "deletePages", sourcePath: "/r/a.pdf", excludePageNumbers: [2], outputPath: "/r/out/a-short.pdf" }, line: "Remove pages 2 → a-short.pdf" },
    { op: { operationType: "reorderPages", sourcePath: "/r/a.pdf", newOrder: [3, 1, 2], outputPath: "" }, line: "Reorder to [3, 1, 2] → —" },
    { op: merge(["/r/a.pdf", "/r/b.pdf", "/r/c.pdf"], "/r/all.pdf"), line: "Merge 3 PDFs → all.pdf" },
    { op: split("/r/a.pdf", "/r/1.pdf", "/r/2.pdf"), line: "Split into 2 files" },
    { op: { operationType: "split", sourcePath: "/r/big.pdf" }, line: "Split PDF (big.pdf) — segment list not available yet" },
    { op: { operationType: "split" }, line: "Split PDF — segment list not available yet" },
    {
      op: {
        operationType: "autoRotatePages",
        sourcePath: "/r/a.pdf",
        pageOrientations: [
          { pageNumber: 1, originalOrientationAngle: 0 },
          { pageNumber: 2, originalOrientationAngle: 90 },
          { pageNumber: 3, originalOrientationAngle: 270 },
          { pageNumber: 4, originalOrientationAngle: 360 },
        ],
        outputPath: "/r/up.pdf",
      },
      line: "Auto-rotate 2 page(s) to upright → up.pdf",
    },
  ])("$line", ({ op, line }) => {
    expect(operationSummary(op, t)).toBe(line);
  });

  it("gives one outcome line per lasting operation, numbered from 1", () => {
    expect(
      resultLines(
        [
          { index: 0, ok: true, outputPaths: [], isIntermediate: true },
          { index: 1, ok: true, outputPaths: ["/r/p1.pdf", "/r/p2.pdf"], isIntermediate: false },
          { index: 2, ok: false, message: "Source file does not exist: /r/x.pdf", outputPaths: [], isIntermediate: false },
          { index: 3, ok: false, outputPaths: [], isIntermediate: false },
        ],
        t,
      ),
    ).toEqual(["Operation 2: created p1.pdf, p2.pdf", "Operation 3 failed: Source file does not exist: /r/x.pdf", "Operation 4 failed"]);
  });

  it("names a file by its last component", () => {
    expect([fileNameOf("/a/b.pdf"), fileNameOf("/a/Invoice\\2024.pdf"), fileNameOf("/a/dir/"), fileNameOf("/"), fileNameOf(undefined)]).toEqual([
      "b.pdf",
      "Invoice\\2024.pdf",
      "dir",
      "—",
      "—",
    ]);
  });
});
