// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import type { FilePathLinkProps } from "../core/paths";
import { activityFrame, PULSE_PROPERTY, SPIN_PROPERTY } from "./activity_clock";
import { FileBankPanel } from "./FileBankPanel";
import { createManualTimers } from "../test-support/manual_timers";
import { FolderReviewDialog } from "./FolderReviewDialog";
import { panelModel, reviewModel } from "./panel_model";
import type { FileBankEntry, FileBankFile, FileBankState, PendingScan } from "./state";

afterEach(cleanup);

/** Each row shows its path through one link: its renders, by path. */
const rowRenders = new Map<string, number>();
vi.mock("../core/paths", async (original) => {
  const paths = await original<typeof import("../core/paths")>();
  return {
    ...paths,
    FilePathLink: (props: FilePathLinkProps) => {
      rowRenders.set(props.path, (rowRenders.get(props.path) ?? 0) + 1);
      return <paths.FilePathLink {...props} />;
    },
  };
});

const pending = (localPath: string): FileBankFile => ({ localPath, hasSidecar: false, status: "pending" });
const processing = (localPath: string): FileBankFile => ({ localPath, hasSidecar: false, status: "processing", fileId: `id-${localPath}` });
const completed = (localPath: string, processingIncomplete?: true): FileBankFile => ({
  localPath,
  hasSidecar: false,
  status: "completed",
  fileId: `id-${localPath}`,
  ...(processingIncomplete ? { processingIncomplete } : {}),
});
const failed = (localPath: string): FileBankFile => ({ localPath, hasSidecar: false, status: "failed", error: "Upload failed" });
const duplicate = (localPath: string): FileBankFile => ({ localPath, hasSidecar: false, status: "duplicate", fileId: "x", canonicalFilename: "first.pdf" });

function bank(...entries: Array<[string, FileBankFile[], FileBankEntry["status"]?]>): FileBankState {
  return {
    entries: entries.map(([localPath, files, status]) => ({ localPath, files, status: status ?? "completed" })),
    isProcessing: false,
  };
}

describe("panelModel", () => {
  it.each([
    ["discovering only", bank(["/d", [], "discovering"]), { kind: "processing", completed: 0, total: 1 }, "spinner", 0],
    ["in flight", bank(["/d", [completed("/d/a"), pending("/d/b"), processing("/d/c")]]), { kind: "processing", completed: 1, total: 3 }, "spinner", 33],
    ["with failures", bank(["/d", [completed("/d/a"), duplicate("/d/b"), failed("/d/c")]]), { kind: "failed", completed: 2, total: 3, failed: 1 }, "error", 67],
    ["incomplete", bank(["/d", [completed("/d/a", true), completed("/d/b")]]), { kind: "incomplete", count: 1, total: 2 }, "warning", 100],
    ["ready", bank(["/d", [completed("/d/a"), duplicate("/d/b")]]), { kind: "ready", count: 2 }, "ready", 100],
  ])("%s", (_name, state, summary, icon, percentage) => {
    const model = panelModel(state);
    expect(model.summary).toEqual(summary);
    expect(model.icon).toBe(icon);
    expect(model.percentage).toBe(percentage);
  });
});

describe("activityFrame", () => {
  it.each([
    [0, 0, 1],
    [99, 0, 1],
    [100, 45, 0.96],
    [300, 135, 0.73],
    [600, 270, 0.45],
    [700, 315, 0.49],
    [1_100, 135, 0.96],
    [800, 0, 0.59],
    [1_200, 180, 1],
    [-50, 0, 1],
  ])("after %i ms the spinner stands at %i degrees and the bar at opacity %f", (elapsed, spinDegrees, pulseOpacity) => {
    expect(activityFrame(elapsed)).toEqual({ spinDegrees, pulseOpacity });
  });
});

describe("reviewModel", () => {
  it("counts the files a local sidecar spares and lists extensions by name, none as null", () => {
    const scan = {
      includedFiles: [{ path: "/d/a.pdf", hasSidecar: true }, { path: "/d/b.txt", hasSidecar: false }],
      analysis: {
        includedCountByExtension: { txt: 1, pdf: 3, md: 0 },
        excludedCountByExtension: {},
        symlinkCount: 0,
        subdirectoryCount: 0,
        totalIncluded: 4,
        totalExcluded: 0,
      },
    };
    expect(reviewModel(scan)).toEqual({
      included: 4,
      excluded: 0,
      skippedBySidecars: 1,
      needProcessing: 3,
      includedByExtension: "3 PDF, 1 TXT",
      excludedByExtension: null,
    });
  });
});

const inEnglish = (node: React.ReactNode) => (
  <MessageProvider locale="en" messages={messagesOf("en")}>
    {node}
  </MessageProvider>
);

describe("FileBankPanel", () => {
  it("shows the summary and percentage while active, and stops outstanding files only after confirmation", async () => {
    const onCancelOutstanding = vi.fn();
    const onRemove = vi.fn();
    const state = bank(["/c/Clients", [completed("/c/Clients/a.pdf"), processing("/c/Clients/b.pdf"), pending("/c/Clients/c.pdf")]]);
    render(inEnglish(<FileBankPanel state={state} onRetry={vi.fn()} onRemove={onRemove} onCancelOutstanding={onCancelOutstanding} />));

    expect(screen.getByRole("status").textContent).toBe("1/3 processing33%");
    fireEvent.click(screen.getByRole("button", { name: "Cancel all files that have not finished processing" }));
    expect(screen.getByText("Stop processing these files?")).toBeTruthy();
    expect(screen.getByText("This will remove 2 file(s) that are not finished yet from this chat. You can add them again later.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Keep processing" }));
    expect(onCancelOutstanding).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Cancel all files that have not finished processing" }));
    fireEvent.click(screen.getByRole("button", { name: "Stop processing" }));
    expect(onCancelOutstanding).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole("button", { name: "Show details" }));
    const removes = screen.getAllByRole("button", { name: "Remove from file bank" });
    expect(removes).toHaveLength(2);
    fireEvent.click(removes[0]!);
    expect(onRemove).toHaveBeenCalledWith("/c/Clients/b.pdf");
    expect(screen.getByText("Processing (2)")).toBeTruthy();
    expect(screen.getByText("Completed (1)")).toBeTruthy();
    expect(screen.queryByText(/^Failed/)).toBeNull();
  });

  it("steps its spinners and the processing bar with one clock while active, and keeps still when done", async () => {
    const timers = createManualTimers();
    const active = bank(["/c/Clients", [completed("/c/Clients/a.pdf"), processing("/c/Clients/b.pdf")]]);
    const { container, rerender } = render(
      inEnglish(<FileBankPanel state={active} onRetry={vi.fn()} onRemove={vi.fn()} onCancelOutstanding={vi.fn()} timers={timers} />),
    );
    fireEvent.click(screen.getByRole("button", { name: "Show details" }));
    const panel = container.querySelector<HTMLElement>(".file-bank-panel")!;
    const shown = () => [panel.style.getPropertyValue(SPIN_PROPERTY), panel.style.getPropertyValue(PULSE_PROPERTY)];
    // The summary's spinner and the processing row's spinner follow the panel's clock, animating nothing themselves.
    expect(container.querySelectorAll(".spinner.file-bank-activity")).toHaveLength(2);
    expect(shown()).toEqual(["0deg", "1"]);
    expect(timers.pendingCount()).toBe(1);
    await act(() => timers.advance(100));
    expect(shown()).toEqual(["45deg", "0.96"]);
    await act(() => timers.advance(500));
    expect(shown()).toEqual(["270deg", "0.45"]);

    rerender(
      inEnglish(
        <FileBankPanel state={bank(["/c/Clients", [completed("/c/Clients/a.pdf"), completed("/c/Clients/b.pdf")]])} onRetry={vi.fn()} onRemove={vi.fn()} onCancelOutstanding={vi.fn()} timers={timers} />,
      ),
    );
    expect(timers.pendingCount()).toBe(0);
    expect(shown()).toEqual(["0deg", "1"]);
  });

  it("lists failed files with Retry, duplicates with their original and incomplete files with the warning", () => {
    const onRetry = vi.fn();
    const state = bank(["/c/d", [failed("/c/d/x.pdf"), duplicate("/c/d/y.pdf"), completed("/c/d/z.pdf", true)]]);
    render(inEnglish(<FileBankPanel state={state} onRetry={onRetry} onRemove={vi.fn()} onCancelOutstanding={vi.fn()} />));
    // The error mark, then the two summary texts.
    expect(screen.getByRole("status").textContent).toBe("✕2/3 completed1 failed");
    expect(screen.queryByRole("button", { name: "Cancel all files that have not finished processing" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show details" }));
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(onRetry).toHaveBeenCalledWith("/c/d/x.pdf");
    expect(screen.getByText("Duplicate of first.pdf")).toBeTruthy();
    expect(screen.getByText("Some processing steps failed; available data may be incomplete.")).toBeTruthy();
    expect(screen.getByText(".../d/x.pdf").getAttribute("title")).toBe("/c/d/x.pdf");
  });

  it.each([
    ["listed in full", 40],
    ["a virtual list", 400],
  ])("renders again only the row of the file that changed, %s", (_name, count) => {
    const files = Array.from({ length: count }, (_, i) => processing(`/c/d/f${i}.pdf`));
    const firstRetry = vi.fn();
    const { rerender } = render(inEnglish(<FileBankPanel state={bank(["/c/d", files, "processing"])} onRetry={firstRetry} onRemove={vi.fn()} onCancelOutstanding={vi.fn()} />));
    fireEvent.click(screen.getByRole("button", { name: "Show details" }));
    expect(rowRenders.get("/c/d/f2.pdf")).toBe(1);
    rowRenders.clear();

    // The view hands new callbacks with every change of its bank, as a chat tab does.
    const retry = vi.fn();
    const changed = files.map((file, i) => (i === 2 ? failed(file.localPath) : file));
    rerender(inEnglish(<FileBankPanel state={bank(["/c/d", changed, "processing"])} onRetry={retry} onRemove={vi.fn()} onCancelOutstanding={vi.fn()} />));
    expect([...rowRenders.keys()]).toEqual(["/c/d/f2.pdf"]);
    expect(screen.getByText(`Processing (${count - 1})`)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(retry).toHaveBeenCalledWith("/c/d/f2.pdf");
    expect(firstRetry).not.toHaveBeenCalled();
  });

  it("shows nothing for an empty bank", () => {
    const { container } = render(inEnglish(<FileBankPanel state={bank()} onRetry={vi.fn()} onRemove={vi.fn()} onCancelOutstanding={vi.fn()} />));
    expect(container.innerHTML).toBe("");
  });
});

describe("FolderReviewDialog", () => {
  const scan: PendingScan = {
    localPath: "/c/Clients/Smith",
    includedFiles: [{ path: "/c/Clients/Smith/a.pdf", hasSidecar: false }],
    analysis: {
      includedCountByExtension: { pdf: 1 },
      excludedCountByExtension: { exe: 2 },
      symlinkCount: 0,
      subdirectoryCount: 1,
      totalIncluded: 1,
      totalExcluded: 2,
    },
    includeSubfolders: false,
  };

  it("shows the counts, re-scans on Include subfolders with the controls disabled meanwhile, and processes", async () => {
    let finishScan!: () => void;
    const onToggleSubfolders = vi.fn(() => new Promise<void>((resolve) => (finishScan = resolve)));
    const onProcess = vi.fn(async () => undefined);
    const onCancel = vi.fn();
    render(inEnglish(<FolderReviewDialog pendingScan={scan} onToggleSubfolders={onToggleSubfolders} onProcess={onProcess} onCancel={onCancel} />));

    expect(screen.getByText("Review folder before processing")).toBeTruthy();
    for (const text of ["1 included files", "2 excluded files", "0 skipped by sidecars", "1 need processing", "1 PDF", "2 EXE"]) {
      expect(screen.getByText(text)).toBeTruthy();
    }
    fireEvent.click(screen.getByRole("checkbox", { name: "Include subfolders" }));
    expect(onToggleSubfolders).toHaveBeenCalledWith(true);
    expect((screen.getByRole("button", { name: "Process" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finishScan());
    expect((screen.getByRole("button", { name: "Process" }) as HTMLButtonElement).disabled).toBe(false);

    fireEvent.click(screen.getByRole("button", { name: "Process" }));
    expect(onProcess).toHaveBeenCalledTimes(1);
    expect(onCancel).not.toHaveBeenCalled();
  });

  it.each([
    ["to the control that opened it", true, "Add Folder"],
    ["to the next control when the opener lost it meanwhile (the picker's button was disabled)", false, "Message"],
  ])("gives the focus back on Escape %s", async (_name, openerKeepsFocus, focused) => {
    function Harness() {
      const [shown, setShown] = useState<PendingScan | undefined>(undefined);
      return (
        <>
          <button type="button" onClick={() => setShown(scan)}>
            Add Folder
          </button>
          <textarea aria-label="Message" />
          <FolderReviewDialog
            pendingScan={shown}
            onToggleSubfolders={vi.fn()}
            onProcess={vi.fn()}
            onCancel={() => setShown(undefined)}
            focusAfter={() => screen.getByRole("textbox", { name: "Message" })}
          />
        </>
      );
    }
    render(inEnglish(<Harness />));
    const opener = screen.getByRole("button", { name: "Add Folder" });
    opener.focus();
    // A disabled button drops the focus to the page, as the window does while the picker runs.
    if (!openerKeepsFocus) opener.blur();
    fireEvent.click(opener);
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent).toBe(focused));
  });

  it("cancels the review when closed by Cancel or Escape", () => {
    const onCancel = vi.fn();
    render(inEnglish(<FolderReviewDialog pendingScan={scan} onToggleSubfolders={vi.fn()} onProcess={vi.fn()} onCancel={onCancel} />));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onCancel).toHaveBeenCalledTimes(2);
  });
});
