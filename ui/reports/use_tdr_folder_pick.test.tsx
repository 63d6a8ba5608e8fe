// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { useCallback, useMemo, useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { FileBankPlatform } from "../file-bank/platform";
import type { FileBankState } from "../file-bank/state";
import { createTdrTabStore, type TdrComparisonState } from "./comparison_state";
import { bankHolds, FOLDER_NOT_ADDED, type TdrFileBank } from "./tdr_file_bank";
import { useComparisonState } from "./use_comparison_state";
import { useTdrFolderPick, type PickNotice } from "./use_tdr_folder_pick";

// A bank over no real files: a folder added is held for review, Process makes it an entry.
function useFakeBank(missing: ReadonlySet<string>, log: string[]): TdrFileBank {
  const [state, setState] = useState<FileBankState>({ entries: [], isProcessing: false });
  const latest = useRef(state);
  const set = (next: FileBankState) => {
    latest.current = next;
    setState(next);
  };
  const addFolder = useCallback(async (path: string) => {
    log.push(`add ${path}`);
    if (missing.has(path)) throw new Error(FOLDER_NOT_ADDED);
    const empty = { includedCount: {}, excludedCount: {} } as never;
    set({ ...latest.current, pendingScan: { localPath: path, includedFiles: [], analysis: empty, includeSubfolders: false } });
  }, [log, missing]);
  return useMemo(
    () => ({
      ready: true,
      scope: "tdr:org:tab",
      platform: {} as FileBankPlatform,
      state,
      getLatestState: () => latest.current,
      addFolder,
      removeFolder: async (path) => {
        log.push(`remove ${path}`);
        set({ ...latest.current, entries: latest.current.entries.filter((e) => e.localPath !== path) });
      },
      removeEntry: async () => {},
      confirmScan: async () => {
        const pending = latest.current.pendingScan;
        if (pending === undefined) return { added: 0, alreadyPresent: 0, failed: 0 } as never;
        log.push(`process ${pending.localPath}`);
        set({ entries: [...latest.current.entries, { localPath: pending.localPath, files: [], status: "completed" }], isProcessing: false });
        return {} as never;
      },
      cancelScan: () => {
        const { pendingScan: _dropped, ...rest } = latest.current;
        set(rest);
      },
      toggleSubfolders: async () => {},
      retryEntry: async () => {},
      cancelOutstanding: async () => {},
      hasProcessing: () => false,
      findPathsNotReady: () => [],
    }),
    [state, addFolder, log],
  );
}

let store: ReturnType<typeof createTdrTabStore>;
let tabId: string;
let notices: PickNotice[];
let resets: number;
let log: string[];

beforeEach(() => {
  store = createTdrTabStore(() => new Date(2025, 0, 15));
  tabId = store.getSnapshot().tabs[0]!.id;
  notices = [];
  resets = 0;
  log = [];
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

function mount(picks: string[][], { missing = new Set<string>(), saved }: { missing?: Set<string>; saved?: TdrComparisonState } = {}) {
  if (saved) store.savePayload(tabId, saved);
  const queue = [...picks];
  return renderHook(() => {
    const comparison = useComparisonState(store, tabId);
    const bank = useFakeBank(missing, log);
    const picker = useTdrFolderPick({
      tabId,
      comparison,
      bank,
      resetReportState: () => void resets++,
      notify: (notice) => void notices.push(notice),
      pickFolderPath: async () => queue.shift() ?? [],
    });
    return { comparison, bank, picker };
  });
}

type Hook = ReturnType<typeof mount>;
const folders = (h: Hook) => [h.result.current.comparison.state.priorYearFolderPath, h.result.current.comparison.state.currentYearFolderPath];
const years = (h: Hook) => [h.result.current.comparison.state.priorYearLabel, h.result.current.comparison.state.currentYearLabel];

async function pickAndProcess(h: Hook, kind: "prior" | "current") {
  await act(() => h.result.current.picker.pickFolder(kind));
  if (h.result.current.bank.state.pendingScan) await act(() => h.result.current.picker.handleConfirmFolderScan());
}

describe("picking folders", () => {
  it("takes each slot's year from its folder once the bank shows it, and resets the report", async () => {
    const h = mount([["/c/Reyes/2023/"], ["C:\\c\\Reyes 2024"]]);
    await act(() => h.result.current.picker.pickFolder("prior"));
    expect(folders(h)).toEqual(["/c/Reyes/2023", null]);
    expect(resets).toBe(1);
    await act(() => h.result.current.picker.handleConfirmFolderScan());
    await pickAndProcess(h, "current");
    expect(folders(h)).toEqual(["/c/Reyes/2023", "C:/c/Reyes 2024"]);
    expect(years(h)).toEqual([2023, 2024]);
    expect(store.getSnapshot().tabs[0]?.label).toBe("2023\u20132024");
    expect(notices).toEqual([]);
  });

  it.each([
    ["the same folder", "/c/Reyes/2024/", "errors.sameFolder"],
    ["the same folder written with backslashes", "\\c\\Reyes\\2024", "errors.sameFolder"],
    ["an equal year", "/c/Other/2024", "errors.yearOrderEqual"],
    ["an earlier year", "/c/Other 2023", "errors.yearOrderSwapped"],
  ])("refuses %s for the current year beside a prior folder named 2024", async (_what, path, notice) => {
    const h = mount([["/c/Reyes/2024"], [path]]);
    await pickAndProcess(h, "prior");
    await act(() => h.result.current.picker.pickFolder("current"));
    expect(notices).toEqual([notice]);
    expect(folders(h)).toEqual(["/c/Reyes/2024", null]);
    expect(h.result.current.bank.state.pendingScan).toBeUndefined();
  });

  it("gives folders without a year the slot's own year: previous and current calendar year", async () => {
    const h = mount([["/c/Reyes old"], ["/c/Reyes new"]]);
    await pickAndProcess(h, "prior");
    await pickAndProcess(h, "current");
    const now = new Date().getFullYear();
    expect(years(h)).toEqual([now - 1, now]);
    expect(notices).toEqual([]);
  });

  it("gives a replaced slot back its folder and year when the review is cancelled, and re-adds that folder", async () => {
    const h = mount([["/c/A 2022"], ["/c/A 2023"]]);
    await pickAndProcess(h, "prior");
    await act(() => h.result.current.picker.pickFolder("prior"));
    expect(folders(h)).toEqual(["/c/A 2023", null]);
    act(() => h.result.current.picker.handleCancelFolderScan());
    await waitFor(() => expect(h.result.current.bank.state.entries.map((e) => e.localPath)).toEqual(["/c/A 2022"]));
    expect(folders(h)).toEqual(["/c/A 2022", null]);
    expect(years(h)).toEqual([2022, new Date().getFullYear()]);
    expect(log).toEqual(["add /c/A 2022", "process /c/A 2022", "remove /c/A 2022", "add /c/A 2023", "add /c/A 2022", "process /c/A 2022"]);
  });

  it("empties a first pick's slot when its review is cancelled", async () => {
    const h = mount([["/c/A 2023"]]);
    await act(() => h.result.current.picker.pickFolder("prior"));
    act(() => h.result.current.picker.handleCancelFolderScan());
    expect(folders(h)).toEqual([null, null]);
    expect(h.result.current.bank.state.entries).toEqual([]);
  });

  it("leaves the slot as it was and puts the previous folder back when the new one cannot be added", async () => {
    const h = mount([["/c/A 2022"], ["/c/gone 2023"]], { missing: new Set(["/c/gone 2023"]) });
    await pickAndProcess(h, "prior");
    await act(() => h.result.current.picker.pickFolder("prior"));
    expect(folders(h)).toEqual(["/c/A 2022", null]);
    expect(h.result.current.bank.state.entries.map((e) => e.localPath)).toEqual(["/c/A 2022"]);
    expect(console.warn).toHaveBeenCalledWith("[use-tdr-folder-pick] addFolder failed", expect.any(Error));
  });

  it("does nothing when the dialog is closed without a folder or fails", async () => {
    const h = mount([[]]);
    await act(() => h.result.current.picker.pickFolder("prior"));
    expect(folders(h)).toEqual([null, null]);
    expect(log).toEqual([]);
  });

  it("clears one slot, keeping its year, and starts over to the defaults", async () => {
    const h = mount([["/c/A 2020"], ["/c/A 2021"]]);
    await pickAndProcess(h, "prior");
    await pickAndProcess(h, "current");
    await act(() => h.result.current.picker.clearFolder("current"));
    expect(folders(h)).toEqual(["/c/A 2020", null]);
    expect(years(h)).toEqual([2020, 2021]);
    await act(() => h.result.current.picker.startOver());
    expect(folders(h)).toEqual([null, null]);
    expect(h.result.current.bank.state.entries).toEqual([]);
  });
});

describe("a tab shown again", () => {
  const saved = (prior: string | null, current: string | null, p = 2023, c = 2024): TdrComparisonState => ({
    priorYearFolderPath: prior,
    currentYearFolderPath: current,
    priorYearLabel: p,
    currentYearLabel: c,
  });

  it("re-adds both folders and processes them without a review", async () => {
    const h = mount([], { saved: saved("/c/A 2023", "/c/A 2024") });
    await waitFor(() => expect(h.result.current.bank.state.entries.map((e) => e.localPath)).toEqual(["/c/A 2023", "/c/A 2024"]));
    expect(h.result.current.bank.state.pendingScan).toBeUndefined();
    expect(notices).toEqual([]);
  });

  it("drops a folder that can no longer be added, keeping the other", async () => {
    const h = mount([], { saved: saved("/c/gone 2023", "/c/A 2024"), missing: new Set(["/c/gone 2023"]) });
    await waitFor(() => expect(h.result.current.bank.state.entries.map((e) => e.localPath)).toEqual(["/c/A 2024"]));
    expect(folders(h)).toEqual([null, "/c/A 2024"]);
    expect(notices).toEqual(["errors.folderRestoreFailed"]);
    expect(resets).toBeGreaterThan(0);
  });

  it("clears a saved pair whose folder years are out of order", async () => {
    const h = mount([], { saved: saved("/c/A 2024", "/c/A 2023", 2022, 2023) });
    await waitFor(() => expect(notices).toEqual(["errors.yearOrderSwapped"]));
    expect(folders(h)).toEqual([null, null]);
    expect(h.result.current.bank.state.entries).toEqual([]);
  });
});

it("holds a picked folder as the bank's pending scan or entry", () => {
  const state: FileBankState = { entries: [{ localPath: "/a", files: [], status: "completed" }], isProcessing: false };
  expect(bankHolds(state, "/a/")).toBe("entry");
  expect(bankHolds({ ...state, pendingScan: { localPath: "/b", includedFiles: [], analysis: {} as never, includeSubfolders: false } }, "/b")).toBe("pending");
  expect(bankHolds(state, "/b")).toBeNull();
});
