import { afterEach, describe, expect, it, vi } from "vitest";

import { grantTokenKey } from "../../../bridge";
import { installFakeWindow } from "../../../test-support/bridge_doubles";
import type { FileBankEntry, FileBankState } from "../../../file-bank/state";
import { needsReviewPause } from "../../chat/review_pause_rules";
import { checkArguments } from "../../loop/validate_arguments";
import type { AgentMessage, ToolResultMessage } from "../../messages";
import type { ToolContext } from "../registry";
import { NO_OPERATIONS, NO_PICKED_ROOT, VALIDATION_FAILED, VALIDATION_PASSED, type PdfEditProposal } from "./proposal";
import { createEditPdfTool, nativeEditPdfDependencies } from "./tool";

afterEach(() => vi.unstubAllGlobals());

const completedFile = (localPath: string) => ({ localPath, hasSidecar: false, status: "completed" as const, fileId: `id-${localPath}` });
const pickedFile = (localPath: string): FileBankEntry => ({ localPath, status: "completed", files: [completedFile(localPath)] });
const pickedFolder = (localPath: string, ...files: string[]): FileBankEntry => ({ localPath, status: "completed", files: files.map(completedFile) });

function context(entries: FileBankEntry[], delimiter?: string): ToolContext {
  const state: FileBankState = { entries, isProcessing: false };
  return { conversationId: "conv-1", mode: "organize", fileBankState: () => state, delimiter: () => delimiter };
}

const signal = new AbortController().signal;
const run = (ctx: ToolContext, operations: unknown[]) =>
  createEditPdfTool(ctx, nativeEditPdfDependencies).execute("call-1", { operations } as never, signal, () => {});

describe("the edit_pdf tool", () => {
  it("answers an empty batch without asking the native side", async () => {
    const fake = installFakeWindow();
    const result = await run(context([]), []);
    expect(result.details).toEqual({ message: NO_OPERATIONS, operations: [], validation: [] });
    expect(JSON.parse(result.content[0]!.text)).toEqual(result.details);
    expect(fake.calls).toEqual([]);
  });

  it("reports that no picked root could be found, not ready, without validating", async () => {
    const fake = installFakeWindow();
    const result = await run(context([]), [{ operationType: "rotatePages", sourcePath: "a.pdf", pageNumbers: [1], rotationDegrees: 90, outputPath: "a.pdf" }]);
    expect(result.details).toEqual({
      message: "",
      operations: [],
      validation: [],
      preflight: { ready: false, issues: [{ code: "noPickedRoot", message: NO_PICKED_ROOT }] },
    });
    expect(fake.calls).toEqual([]);
  });

  it("validates a single picked file's batch under the folder it lies in, with the conversation's token", async () => {
    const fake = installFakeWindow((_key, args) => {
      const request = (args["request"] as { operations: unknown[] });
      return { results: [{ index: 0, ok: true, message: null, pageCount: 3 }], operations: request.operations };
    });
    fake.sessionStorage.setItem(grantTokenKey("conv-1"), "token-1");
    const result = await run(context([pickedFile("/home/ana/Clients/scan.pdf")]), [
      { operationType: "rotatePages", sourcePath: "scan.pdf", pageNumbers: ["2"], rotationDegrees: 90, outputPath: "scan-rotated.pdf" },
    ]);
    expect(fake.calls).toEqual([
      {
        key: "validate_pdf_edits",
        args: {
          request: {
            pickedRoot: "/home/ana/Clients",
            operations: [
              {
                operationType: "rotatePages",
                sourcePath: "/home/ana/Clients/scan.pdf",
                pageNumbers: [2],
                rotationDegrees: 90,
                outputPath: "/home/ana/Clients/scan-rotated.pdf",
              },
            ],
            delimiter: "-",
          },
          grantToken: "token-1",
        },
      },
    ]);
    const proposal = result.details as PdfEditProposal;
    expect(proposal.message).toBe(VALIDATION_PASSED);
    expect(proposal.pickedRoot).toBe("/home/ana/Clients");
    expect(proposal.validation).toEqual([{ index: 0, ok: true, pageCount: 3 }]);
  });

  it("takes the planned output names of the answer and says when some rows failed", async () => {
    const planned = [{ operationType: "merge", sourcePaths: ["/r/a.pdf", "/r/b.pdf"], outputPath: "/r/all_2.pdf" }];
    const fake = installFakeWindow(() => ({
      results: [
        { index: 0, ok: true, message: null, pageCount: 5 },
        { index: 1, ok: false, message: "Source file does not exist: /r/c.pdf", pageCount: null },
      ],
      operations: planned,
    }));
    const result = await run(context([pickedFolder("/r", "/r/a.pdf", "/r/b.pdf")], "_"), [
      { operationType: "merge", sourcePaths: ["a.pdf", "b.pdf"], outputPath: "all.pdf" },
      { operationType: "deletePages", sourcePath: "c.pdf", excludePageNumbers: [1], outputPath: "c-short.pdf" },
    ]);
    const sent = fake.calls[0]!.args as { request: { delimiter: string }; grantToken: string };
    expect(sent.request.delimiter).toBe("_");
    expect(sent.grantToken).toBe("");
    expect(result.details).toEqual({
      message: VALIDATION_FAILED,
      pickedRoot: "/r",
      operations: planned,
      validation: [
        { index: 0, ok: true, pageCount: 5 },
        { index: 1, ok: false, message: "Source file does not exist: /r/c.pdf" },
      ],
    });
  });

  it.each<{ name: string; answer: unknown; message: string }>([
    { name: "an error answer of the native side", answer: { PlanValidation: "Picked root must be a directory" }, message: "Picked root must be a directory" },
    { name: "a plain text", answer: "grant token not recognized", message: "grant token not recognized" },
  ])("fails with the message of $name", async ({ answer, message }) => {
    installFakeWindow(() => {
      throw answer;
    });
    await expect(run(context([pickedFolder("/r")]), [{ operationType: "merge", sourcePaths: ["a.pdf"], outputPath: "m.pdf" }])).rejects.toThrow(message);
  });

  it("fails on a blank path before the native side is asked", async () => {
    const fake = installFakeWindow();
    await expect(run(context([pickedFolder("/r")]), [{ operationType: "merge", sourcePaths: ["a.pdf", " "], outputPath: "m.pdf" }])).rejects.toThrow(
      "Invalid or empty path for merge.sourcePaths[1].",
    );
    expect(fake.calls).toEqual([]);
  });

  it("offers the model six operation shapes whose every field is required", () => {
    const tool = createEditPdfTool(context([]));
    const check = checkArguments;
    expect(check(tool.parameters, { operations: [{ operationType: "merge", sourcePaths: ["a.pdf"], outputPath: "m.pdf" }] }).ok).toBe(true);
    expect(check(tool.parameters, { operations: [{ operationType: "merge", sourcePaths: ["a.pdf"] }] }).ok).toBe(false);
    expect(check(tool.parameters, { operations: [{ operationType: "split", sourcePath: "a.pdf", segments: [] }] }).ok).toBe(false);
    expect(check(tool.parameters, { operations: [{ operationType: "shred", sourcePath: "a.pdf", outputPath: "b.pdf" }] }).ok).toBe(false);
    const shapes = (tool.parameters.properties.operations.items as { anyOf: { properties: { operationType: { const: string } } }[] }).anyOf;
    expect(shapes.map((shape) => shape.properties.operationType.const)).toEqual([
      "rotatePages",
      "autoRotatePages",
      "deletePages",
      "reorderPages",
      "merge",
      "split",
    ]);
    expect(tool.label).toBe("Edit PDFs");
  });
});

describe("which tool results pause the run for review", () => {
  const result = (toolName: string, details: unknown, isError = false): ToolResultMessage => ({
    role: "toolResult",
    toolCallId: "c",
    toolName,
    content: [],
    details,
    isError,
    timestamp: 0,
  });
  const proposal = (operations: number, rows: number, preflight?: unknown) => ({
    message: "m",
    operations: Array.from({ length: operations }, () => ({ operationType: "merge" })),
    validation: Array.from({ length: rows }, (_, index) => ({ index, ok: index === 0 })),
    ...(preflight !== undefined ? { preflight } : {}),
  });

  it.each<{ name: string; message: AgentMessage; pause: boolean }>([
    { name: "a proposal with one verdict per operation", message: result("edit_pdf", proposal(2, 2)), pause: true },
    { name: "a proposal whose rows all failed still needs the user", message: result("edit_pdf", { ...proposal(1, 1), validation: [{ index: 0, ok: false }] }), pause: true },
    { name: "an edit_pdf error", message: result("edit_pdf", {}, true), pause: true },
    { name: "no operations", message: result("edit_pdf", proposal(0, 0)), pause: false },
    { name: "a verdict missing", message: result("edit_pdf", proposal(2, 1)), pause: false },
    { name: "a preflight that is not ready", message: result("edit_pdf", proposal(1, 1, { ready: false, issues: [] })), pause: false },
    { name: "a ready organise proposal", message: result("organize_files", { results: [], preflight: { ready: true, issues: [] } }), pause: true },
    { name: "an organise proposal that is not ready", message: result("organize_files", { results: [], preflight: { ready: false, issues: [] } }), pause: false },
    { name: "a reading tool", message: result("read_file_content", {}), pause: false },
    { name: "a user message", message: { role: "user", content: "edit_pdf", timestamp: 0 }, pause: false },
  ])("$name: $pause", ({ message, pause }) => {
    expect(needsReviewPause(message)).toBe(pause);
  });
});
