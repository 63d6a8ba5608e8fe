import { describe, expect, it } from "vitest";

import { buildExportDocument, buildExportDocumentOffThread } from "./export_document";
import { EXPORT_WORKER_TIMEOUT_MS, markdownToExportHtmlOffThread, type ExportHtmlWorker } from "./export_html_off_thread";
import { markdownToExportHtml } from "./markdown_to_html";

type Behaviour = "answers" | "fails" | "answers nothing" | "throws on the question" | "answers with no text";

/** A worker standing in for the browser's, doing what the case asks; it records its question and its end. */
function fakeWorker(behaviour: Behaviour) {
  const seen = { asked: [] as string[], terminated: 0 };
  const worker: ExportHtmlWorker = {
    ask(markdown, onAnswer, onFailure) {
      seen.asked.push(markdown);
      if (behaviour === "throws on the question") throw new Error("cannot post");
      if (behaviour === "answers") queueMicrotask(() => onAnswer("<p>from the worker</p>"));
      if (behaviour === "answers with no text") queueMicrotask(() => onAnswer({ html: 1 }));
      if (behaviour === "fails") queueMicrotask(onFailure);
    },
    terminate: () => {
      seen.terminated += 1;
    },
  };
  return { worker, seen };
}

/** A clock whose timers run only when the test says so. */
function manualTimers() {
  const pending: { run: () => void; ms: number; cancelled: boolean }[] = [];
  return {
    pending,
    setTimer: (run: () => void, ms: number) => {
      const timer = { run, ms, cancelled: false };
      pending.push(timer);
      return () => {
        timer.cancelled = true;
      };
    },
    fire: () => pending.filter((t) => !t.cancelled).forEach((t) => t.run()),
  };
}

const NOTE = "# Q3\n\n- **filed**";

describe("the export's HTML away from the window's thread", () => {
  it("is the worker's answer, and the worker is ended", async () => {
    const { worker, seen } = fakeWorker("answers");
    const timers = manualTimers();
    expect(await markdownToExportHtmlOffThread(NOTE, { createWorker: () => worker, setTimer: timers.setTimer })).toBe("<p>from the worker</p>");
    expect(seen).toEqual({ asked: [NOTE], terminated: 1 });
    expect(timers.pending.map((t) => [t.ms, t.cancelled])).toEqual([[EXPORT_WORKER_TIMEOUT_MS, true]]);
  });

  it.each<Behaviour>(["fails", "throws on the question", "answers with no text"])(
    "is made on this thread when the worker %s, and the worker is ended",
    async (behaviour) => {
      const { worker, seen } = fakeWorker(behaviour);
      const timers = manualTimers();
      expect(await markdownToExportHtmlOffThread(NOTE, { createWorker: () => worker, setTimer: timers.setTimer })).toBe(markdownToExportHtml(NOTE));
      expect(seen.terminated).toBe(1);
      expect(timers.pending.every((t) => t.cancelled)).toBe(true);
    },
  );

  it("is made on this thread once the time limit passes without an answer, and the worker is ended", async () => {
    const { worker, seen } = fakeWorker("answers nothing");
    const timers = manualTimers();
    let html: string | undefined;
    const done = markdownToExportHtmlOffThread(NOTE, { createWorker: () => worker, setTimer: timers.setTimer, timeoutMs: 5 }).then((h) => {
      html = h;
    });
    await Promise.resolve();
    expect(html).toBeUndefined();
    expect(seen.terminated).toBe(0);
    expect(timers.pending.map((t) => t.ms)).toEqual([5]);
    timers.fire();
    await done;
    expect(html).toBe(markdownToExportHtml(NOTE));
    expect(seen.terminated).toBe(1);
  });

  it("is made on this thread where no worker can start", async () => {
    expect(await markdownToExportHtmlOffThread(NOTE, { createWorker: () => null })).toBe(markdownToExportHtml(NOTE));
    expect(await markdownToExportHtmlOffThread(NOTE)).toBe(markdownToExportHtml(NOTE));
  });

  it("heads the same document as the one made on this thread", async () => {
    const { worker } = fakeWorker("fails");
    expect(await buildExportDocumentOffThread(NOTE, {}, { createWorker: () => worker, setTimer: manualTimers().setTimer })).toBe(buildExportDocument(NOTE));
  });
});
