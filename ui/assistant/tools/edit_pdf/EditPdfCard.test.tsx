// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";

import { MessageProvider, messagesOf } from "../../../core/languages";
import type { ExecutePdfEditsRequest, PdfEditCompletedEvent } from "../../../bridge/contracts";
import { EditPdfCard } from "./EditPdfCard";
import { PdfEditExecutions } from "./executions";
import { NO_PICKED_ROOT, type PdfEditProposal } from "./proposal";

afterEach(cleanup);

const inEnglish = (node: ReactNode) => <MessageProvider locale="en" messages={messagesOf("en")}>{node}</MessageProvider>;

function store() {
  let completion: ((event: PdfEditCompletedEvent) => void) | undefined;
  const starts: ExecutePdfEditsRequest[] = [];
  const executions = new PdfEditExecutions({
    start: async (request) => {
      starts.push(request);
      return { totalOperations: request.operations.length };
    },
    listenForCompletion: async (callback) => {
      completion = callback;
    },
    grantToken: () => "",
    now: () => 0,
  });
  return { executions, starts, complete: (event: PdfEditCompletedEvent) => completion?.(event) };
}

const proposal: PdfEditProposal = {
  message: "Some operations failed validation. Fix paths or parameters; no files were created.",
  pickedRoot: "/r",
  operations: [
    { operationType: "rotatePages", sourcePath: "/r/a.pdf", pageNumbers: [1], rotationDegrees: 90, outputPath: "/r/a-rot.pdf" },
    { operationType: "merge", sourcePaths: ["/r/a-rot.pdf", "/r/b.pdf", "/r/c.pdf"], outputPath: "/r/all.pdf" },
    { operationType: "deletePages", sourcePath: "/r/missing.pdf", excludePageNumbers: [2], outputPath: "/r/short.pdf" },
  ],
  validation: [
    { index: 0, ok: true },
    { index: 1, ok: true },
    { index: 2, ok: false, message: "Source file does not exist: /r/missing.pdf" },
  ],
};

function card(executions: PdfEditExecutions, output: unknown, extra: { isStreaming?: boolean; state?: "completed" | "error" | "input-complete" } = {}) {
  return inEnglish(
    <EditPdfCard
      toolCallId="call-1"
      name="edit_pdf"
      input={{}}
      output={output}
      state={extra.state ?? "completed"}
      isStreaming={extra.isStreaming ?? false}
      inputStreaming={false}
      onInteraction={() => {}}
      store={executions}
    />,
  );
}

describe("the PDF edit card", () => {
  it("shows each row with its verdict, applies only the valid included rows, then the outcome without buttons", async () => {
    const s = store();
    s.executions.recordProposal("call-1", "conv-1", proposal, "-");
    render(card(s.executions, JSON.stringify(proposal)));
    expect(screen.getByText("Review PDF operations")).toBeTruthy();
    expect(screen.getByText("Merge 3 PDFs → all.pdf")).toBeTruthy();
    expect(screen.getByText("Invalid")).toBeTruthy();
    expect(screen.getByText("Source file does not exist: /r/missing.pdf")).toBeTruthy();
    expect((screen.getByLabelText("Include operation 3") as HTMLInputElement).disabled).toBe(true);

    fireEvent.click(screen.getByLabelText("Include operation 1"));
    expect(s.executions.stateOf("call-1").userReview).toEqual({ acceptedOperationIndices: [1, 2], action: "partial" });
    await act(async () => void fireEvent.click(screen.getByText("Apply")));
    // The merge reads the rotation's output, so the rotation runs first although it was left out.
    expect(s.starts.map((request) => request.operations.map((op) => op.operationType))).toEqual([["rotatePages", "merge"]]);
    expect(screen.getByText("Applying…")).toBeTruthy();

    act(() =>
      s.complete({
        toolCallId: "call-1",
        results: [
          { index: 0, ok: true, message: null, outputPaths: [], isIntermediate: true },
          { index: 1, ok: true, message: null, outputPaths: ["/r/all.pdf"], isIntermediate: false },
        ],
        shelvedSources: [],
      }),
    );
    expect(screen.getByText("Operation 2: created all.pdf")).toBeTruthy();
    expect(screen.queryByText("Apply")).toBeNull();
    expect(screen.queryByText("Dismiss all")).toBeNull();
  });

  it("says which source was set aside after a merge, and under which name", async () => {
    const user = userEvent.setup();
    const s = store();
    const merge: PdfEditProposal = {
      message: "",
      pickedRoot: "/r",
      operations: [{ operationType: "merge", sourcePaths: ["/r/b.pdf", "/r/c.pdf"], outputPath: "/r/all.pdf" }],
      validation: [{ index: 0, ok: true }],
    };
    s.executions.recordProposal("call-1", "conv-1", merge, "-");
    render(card(s.executions, merge));
    await user.click(screen.getByRole("button", { name: "Apply" }));
    act(() =>
      s.complete({
        toolCallId: "call-1",
        results: [{ index: 0, ok: true, message: null, outputPaths: ["/r/all.pdf"], isIntermediate: false }],
        shelvedSources: [
          { originalPath: "/r/b.pdf", finalPath: "/r/zz_b.pdf", suffixApplied: false },
          { originalPath: "/r/c.pdf", finalPath: "/r/zz_c-1.pdf", suffixApplied: true },
        ],
      }),
    );
    expect(screen.getAllByRole("listitem").map((li) => li.textContent).slice(-3)).toEqual([
      "Operation 1: created all.pdf",
      "b.pdf was set aside as zz_b.pdf",
      "c.pdf was set aside as zz_c-1.pdf",
    ]);
  });

  it("tells a user who added single files that new files need an added folder, naming the file, not its full path", () => {
    const s = store();
    const refused: PdfEditProposal = {
      ...proposal,
      validation: [
        { index: 0, ok: false, message: "Path outside granted access: /home/ana/Documents/reference manual edited.pdf" },
        { index: 1, ok: true },
        { index: 2, ok: false, message: "Source file does not exist: /r/missing.pdf" },
      ],
    };
    render(card(s.executions, refused));
    expect(
      screen.getByText(
        "reference manual edited.pdf is outside what this chat may use: new files can be written only in a folder you added. Add the folder that holds the PDF (not only the file), then ask again.",
      ),
    ).toBeTruthy();
    expect(screen.queryByText(/\/home\/ana/)).toBeNull();
    // Other refusals keep their own words.
    expect(screen.getByText("Source file does not exist: /r/missing.pdf")).toBeTruthy();
  });

  it("leaves Apply disabled when every row is invalid, and hides the buttons while the chat streams", () => {
    const s = store();
    const allInvalid = { ...proposal, validation: proposal.validation.map((row) => ({ ...row, ok: false })) };
    const { rerender } = render(card(s.executions, allInvalid));
    expect((screen.getByText("Apply") as HTMLButtonElement).disabled).toBe(true);
    rerender(card(s.executions, allInvalid, { isStreaming: true }));
    expect(screen.queryByText("Apply")).toBeNull();
  });

  it("dismisses every row", () => {
    const s = store();
    render(card(s.executions, proposal));
    fireEvent.click(screen.getByText("Dismiss all"));
    expect(s.executions.stateOf("call-1").userReview).toEqual({ acceptedOperationIndices: [], action: "dismiss_all" });
    expect((screen.getByText("Apply") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByLabelText("Include operation 1") as HTMLInputElement).checked).toBe(false);
  });

  it.each<{ name: string; output: unknown; state: "completed" | "error"; texts: string[] }>([
    {
      name: "no picked root",
      output: { message: "", operations: [], validation: [], preflight: { ready: false, issues: [{ code: "noPickedRoot", message: NO_PICKED_ROOT }] } },
      state: "completed",
      texts: ["PDF editing cannot proceed", NO_PICKED_ROOT],
    },
    {
      name: "another preflight issue",
      output: { message: "Nothing to do.", operations: [], validation: [], preflight: { ready: false, issues: [{ code: "validation", message: "bad" }] } },
      state: "completed",
      texts: ["PDF validation failed", "bad", "Nothing to do."],
    },
    { name: "a failed tool call", output: "Picked root must be a directory", state: "error", texts: ["Failed", "Picked root must be a directory"] },
  ])("warns for $name", ({ output, state, texts }) => {
    render(card(store().executions, output, { state }));
    for (const text of texts) expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByText("Apply")).toBeNull();
  });
});
