// The export's HTML from a worker when the page can start one. A worker that cannot start, fails, or
// gives no answer within the time limit is ended and the HTML is made on this thread instead, where the
// parser's bounds still hold, so an export never waits without end and never comes out different.

import { markdownToExportHtml } from "./markdown_to_html";

/** What the export needs of a worker: one question, an answer or a failure, and an end. */
export interface ExportHtmlWorker {
  ask(markdown: string, onAnswer: (data: unknown) => void, onFailure: () => void): void;
  terminate(): void;
}

export interface OffThreadOptions {
  /** Null when no worker can be started here. */
  createWorker?: () => ExportHtmlWorker | null;
  timeoutMs?: number;
  /** Calls `run` after `ms` unless the returned function is called first. */
  setTimer?: (run: () => void, ms: number) => () => void;
}

export const EXPORT_WORKER_TIMEOUT_MS = 20_000;

function startWorker(): ExportHtmlWorker | null {
  if (typeof Worker === "undefined") return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL("./export_html_worker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
  return {
    ask(markdown, onAnswer, onFailure) {
      worker.onmessage = (event: MessageEvent<unknown>) => onAnswer(event.data);
      worker.onerror = () => onFailure();
      worker.onmessageerror = () => onFailure();
      worker.postMessage(markdown);
    },
    terminate: () => worker.terminate(),
  };
}

const realTimer = (run: () => void, ms: number) => {
  const id = setTimeout(run, ms);
  return () => clearTimeout(id);
};

export function markdownToExportHtmlOffThread(markdown: string, options: OffThreadOptions = {}): Promise<string> {
  const { createWorker = startWorker, timeoutMs = EXPORT_WORKER_TIMEOUT_MS, setTimer = realTimer } = options;
  const worker = createWorker();
  if (worker === null) return Promise.resolve(markdownToExportHtml(markdown));
  return new Promise<string>((resolve) => {
    let settled = false;
    const finish = (html: string | null) => {
      if (settled) return;
      settled = true;
      cancelTimer();
      worker.terminate();
      resolve(html ?? markdownToExportHtml(markdown));
    };
    const cancelTimer = setTimer(() => finish(null), timeoutMs);
    try {
      worker.ask(markdown, (data) => finish(typeof data === "string" ? data : null), () => finish(null));
    } catch {
      finish(null);
    }
  });
}
