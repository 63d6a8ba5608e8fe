import { afterEach, describe, expect, it, vi } from "vitest";

import { onceNextFrame } from "./next_frame";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function frames() {
  const queued = new Map<number, FrameRequestCallback>();
  let next = 1;
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    queued.set(next, callback);
    return next++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => void queued.delete(id));
  return {
    paint() {
      const due = [...queued.values()];
      queued.clear();
      for (const callback of due) callback(0);
    },
    pending: () => queued.size,
  };
}

describe("onceNextFrame", () => {
  it("runs once at the next frame and not again at the bound", () => {
    vi.useFakeTimers();
    const screen = frames();
    const work = vi.fn();
    onceNextFrame(work);
    expect(work).not.toHaveBeenCalled();
    screen.paint();
    expect(work).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1_000);
    expect(work).toHaveBeenCalledTimes(1);
  });

  it("runs within the bound on a page that paints no frame, and the late frame does nothing", () => {
    vi.useFakeTimers();
    const screen = frames();
    const work = vi.fn();
    onceNextFrame(work);
    vi.advanceTimersByTime(249);
    expect(work).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(work).toHaveBeenCalledTimes(1);
    expect(screen.pending()).toBe(0);
    screen.paint();
    expect(work).toHaveBeenCalledTimes(1);
  });

  it("a cancelled run never happens", () => {
    vi.useFakeTimers();
    const screen = frames();
    const work = vi.fn();
    const cancel = onceNextFrame(work);
    cancel();
    screen.paint();
    vi.advanceTimersByTime(1_000);
    expect(work).not.toHaveBeenCalled();
  });

  it("without animation frames runs after the bound", () => {
    vi.useFakeTimers();
    vi.stubGlobal("requestAnimationFrame", undefined);
    const work = vi.fn();
    onceNextFrame(work);
    vi.advanceTimersByTime(250);
    expect(work).toHaveBeenCalledTimes(1);
  });
});
