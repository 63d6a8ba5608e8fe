// @vitest-environment jsdom
// A bank's view takes its changes once per painted frame: the flows see each change at once, the view
// renders the last of a burst once.

import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { BackgroundManager } from "./background_manager";
import { createFileBankPlatformStub } from "./platform";
import type { FileBankState } from "./state";
import { useFileBank, type UseFileBankResult } from "./use_file_bank";
import { createManualTimers } from "../test-support/manual_timers";

afterEach(cleanup);

/** Frames painted by hand: the work asked for runs when the test paints. */
function manualFrames() {
  const waiting = new Set<() => void>();
  return {
    nextFrame: (work: () => void) => {
      waiting.add(work);
      return () => void waiting.delete(work);
    },
    waiting: () => waiting.size,
    paint: () => {
      const due = [...waiting];
      waiting.clear();
      for (const work of due) work();
    },
  };
}

const FILES = 300;
const pathOf = (i: number) => `/c/d/f${i}.pdf`;

function storedBank(): FileBankState {
  const files = Array.from({ length: FILES }, (_, i) => ({ localPath: pathOf(i), hasSidecar: false, status: "completed" as const, fileId: `id-${i}` }));
  return { entries: [{ localPath: "/c/d", files, status: "completed" }], isProcessing: false };
}

describe("a file bank's view and its frames", () => {
  it("renders a burst of changes once, at the next frame, while the flows read each change at once", async () => {
    const frames = manualFrames();
    const timers = createManualTimers();
    const service = createFileBankPlatformStub();
    const manager = new BackgroundManager({ service: () => service, timers });
    const shown: FileBankState[] = [];
    let bank!: UseFileBankResult;
    function Probe() {
      bank = useFileBank(service, manager, undefined, storedBank(), { timers, nextFrame: frames.nextFrame });
      shown.push(bank.state);
      return null;
    }
    render(<Probe />);
    const rendersBefore = shown.length;

    // One move per file, each its own task, as the answers of a folder's files arrive.
    for (let i = 0; i < FILES; i += 1) {
      await act(async () => {
        bank.updateFilePaths([{ oldPath: pathOf(i), newPath: `/c/moved/f${i}.pdf` }]);
        await Promise.resolve();
      });
      expect(bank.getLatestState().entries[0]!.files[i]!.localPath).toBe(`/c/moved/f${i}.pdf`);
    }
    expect(shown).toHaveLength(rendersBefore);
    expect(frames.waiting()).toBe(1);

    act(() => frames.paint());
    expect(shown).toHaveLength(rendersBefore + 1);
    expect(shown.at(-1)).toBe(bank.getLatestState());
    expect(bank.state.entries[0]!.files.every((file, i) => file.localPath === `/c/moved/f${i}.pdf`)).toBe(true);

    // Nothing changed since: no frame is asked for, and none renders.
    expect(frames.waiting()).toBe(0);
    act(() => frames.paint());
    expect(shown).toHaveLength(rendersBefore + 1);
  });
});
