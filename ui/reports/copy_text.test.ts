import { describe, expect, it } from "vitest";

import { manualTimers } from "../test-support/backend_manual_timers";
import { COPY_TIMEOUT_MS, copyText, CopyTimeoutError } from "./copy_text";

describe("copying text", () => {
  it("hands the text to the clipboard and settles once it took it, leaving no timer behind", async () => {
    const timers = manualTimers();
    const written: string[] = [];
    await copyText("# Report", { timers, write: async (text) => void written.push(text) });
    expect(written).toEqual(["# Report"]);
    expect(timers.pending()).toEqual([]);
  });

  it("fails with the clipboard's own error", async () => {
    const timers = manualTimers();
    const refused = new Error("The clipboard holds no text");
    await expect(copyText("x", { timers, write: () => Promise.reject(refused) })).rejects.toBe(refused);
    await expect(
      copyText("x", {
        timers,
        write: () => {
          throw refused;
        },
      }),
    ).rejects.toBe(refused);
    expect(timers.pending()).toEqual([]);
  });

  it("gives up on a clipboard that never answers, and ignores its late answer", async () => {
    const timers = manualTimers();
    let answer: () => void = () => {};
    const copying = copyText("x", { timers, write: () => new Promise<void>((resolve) => (answer = resolve)) });
    expect(timers.pending()).toEqual([COPY_TIMEOUT_MS]);
    timers.fireAll();
    await expect(copying).rejects.toBeInstanceOf(CopyTimeoutError);
    answer();
    await expect(copying).rejects.toThrow("did not answer within 15 seconds");
  });
});
