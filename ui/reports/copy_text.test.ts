import { describe, expect, it } from "vitest";

import { createManualTimers } from "../test-support/manual_timers";
import { COPY_TIMEOUT_MS, copyText, CopyTimeoutError } from "./copy_text";

describe("copying text", () => {
  it("hands the text to the clipboard and settles once it took it, leaving no timer behind", async () => {
    const timers = createManualTimers();
    const written: string[] = [];
    await copyText("# Report", { timers, write: async (text) => void written.push(text) });
    expect(written).toEqual(["# Report"]);
    expect(timers.pendingDelays()).toEqual([]);
  });

  it("fails with the clipboard's own error", async () => {
    const timers = createManualTimers();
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
    expect(timers.pendingDelays()).toEqual([]);
  });

  it("gives up on a clipboard that never answers, and ignores its late answer", async () => {
    const timers = createManualTimers();
    let answer: () => void = () => {};
    const copying = copyText("x", { timers, write: () => new Promise<void>((resolve) => (answer = resolve)) });
    expect(timers.pendingDelays()).toEqual([COPY_TIMEOUT_MS]);
    const gaveUp = expect(copying).rejects.toBeInstanceOf(CopyTimeoutError);
    await timers.advance(COPY_TIMEOUT_MS);
    await gaveUp;
    answer();
    await expect(copying).rejects.toThrow("did not answer within 15 seconds");
  });
});
