import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { isDialogCancellation } from "../../bridge";
import type { ExportWindowOptions } from "./export_window";
import { saveAsPdf, type PdfExportPlatform } from "./save_as_pdf";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

type Step = string;

function platform(overrides: Partial<PdfExportPlatform> = {}) {
  const steps: Step[] = [];
  const windows: ExportWindowOptions[] = [];
  const base: PdfExportPlatform = {
    now: () => 1_700_000_000_123,
    preparePdfOutputPath: async (label, name, title) => {
      steps.push(`prepare ${label} ${name} ${title}`);
      return "token-1";
    },
    writePdfExportTempFile: async (html) => {
      steps.push(`write ${html}`);
      return { htmlPath: "/cache/pdf-exports/a b.html" };
    },
    createExportWindow: async (options) => {
      windows.push(options);
      steps.push(`window ${options.label}`);
      return { label: options.label, close: async () => void steps.push(`close ${options.label}`) };
    },
    saveWebviewWindowAsPdf: async (label, token) => void steps.push(`print ${label} ${token}`),
    invalidatePdfOutputToken: async (token) => void steps.push(`invalidate ${token}`),
    cleanupPdfExportTempFile: async (path) => void steps.push(`cleanup ${path}`),
  };
  return { steps, windows, platform: { ...base, ...overrides } };
}

const request = (html = "<!DOCTYPE html><html><body>x</body></html>") => ({
  buildHtml: () => html,
  suggestedFilename: "Note.pdf",
  dialogTitle: "Save as PDF",
});

describe("save as PDF", () => {
  it("answers the path the native side wrote", async () => {
    const { platform: p } = platform({ saveWebviewWindowAsPdf: async () => ({ path: "/home/ana/Documents/Note.pdf" }) });
    await expect(saveAsPdf(request(), p)).resolves.toEqual({ path: "/home/ana/Documents/Note.pdf" });
  });

  it("asks for the path, writes, opens the hidden window on the file, prints, closes and cleans up", async () => {
    const { steps, windows, platform: p } = platform();
    await expect(saveAsPdf(request("<html>doc</html>"), p)).resolves.toEqual({ path: undefined });
    expect(steps).toEqual([
      "prepare pdf-export-1700000000123 Note.pdf Save as PDF",
      "write <html>doc</html>",
      "window pdf-export-1700000000123",
      "print pdf-export-1700000000123 token-1",
      "close pdf-export-1700000000123",
      "cleanup /cache/pdf-exports/a b.html",
    ]);
    expect(windows).toEqual([
      { label: "pdf-export-1700000000123", url: "asset://localhost/%2Fcache%2Fpdf-exports%2Fa%20b.html", title: "", width: 900, height: 1200, visible: false },
    ]);
  });

  it("ends as a cancellation when the dialog is closed, having written nothing", async () => {
    const { steps, platform: p } = platform({
      preparePdfOutputPath: async () => Promise.reject({ PathValidation: "Dialog cancelled." }),
    });
    const failure = await saveAsPdf(request(), p).catch((e: unknown) => e);
    expect(isDialogCancellation(failure)).toBe(true);
    expect(steps).toEqual([]);
  });

  it("passes another dialog failure on without writing", async () => {
    const { steps, platform: p } = platform({
      preparePdfOutputPath: async () => Promise.reject({ PathValidation: "PDF output path must end with .pdf." }),
    });
    await expect(saveAsPdf(request(), p)).rejects.toEqual({ PathValidation: "PDF output path must end with .pdf." });
    expect(steps).toEqual([]);
  });

  it.each<[string, Partial<PdfExportPlatform>, string[]]>([
    [
      "a print failure",
      { saveWebviewWindowAsPdf: async () => Promise.reject({ PathValidation: "Timed out loading export content." }) },
      ["close pdf-export-1700000000123", "cleanup /cache/pdf-exports/a b.html", "invalidate token-1"],
    ],
    [
      "a refused document",
      { writePdfExportTempFile: async () => Promise.reject({ PathValidation: "Export content is missing body content" }) },
      ["invalidate token-1"],
    ],
    [
      "a window the shell refuses",
      { createExportWindow: async () => Promise.reject("Window label must start with pdf-export-") },
      ["cleanup /cache/pdf-exports/a b.html", "invalidate token-1"],
    ],
  ])("after %s closes the window, removes the file and invalidates the token", async (_name, overrides, tail) => {
    const { steps, platform: p } = platform({
      ...overrides,
      // Failing clean-up steps are ignored: the first failure is what the user sees.
      cleanupPdfExportTempFile: async (path) => {
        steps.push(`cleanup ${path}`);
        throw new Error("gone");
      },
      invalidatePdfOutputToken: async (token) => {
        steps.push(`invalidate ${token}`);
        throw new Error("lock");
      },
    });
    const failure = await saveAsPdf(request(), p).catch((e: unknown) => e);
    expect(isDialogCancellation(failure)).toBe(false);
    expect(steps.slice(-tail.length)).toEqual(tail);
  });

  it("gives up on a window that is not made within 15 seconds, and closes it when it comes late", async () => {
    let finishWindow: () => void = () => {};
    const { steps, platform: p } = platform({
      createExportWindow: (options) =>
        new Promise((resolve) => {
          finishWindow = () => resolve({ label: options.label, close: async () => void steps.push("late close") });
        }),
    });
    const result = saveAsPdf(request(), p).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(steps.some((s) => s.startsWith("cleanup"))).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(((await result) as Error).message).toBe("Timed out creating export window.");
    expect(steps.slice(-2)).toEqual(["cleanup /cache/pdf-exports/a b.html", "invalidate token-1"]);
    expect(steps.some((s) => s.startsWith("print"))).toBe(false);
    finishWindow();
    await vi.advanceTimersByTimeAsync(0);
    expect(steps.at(-1)).toBe("late close");
  });

  it("names a window failure without text", async () => {
    const { platform: p } = platform({ createExportWindow: async () => Promise.reject(null) });
    expect(((await saveAsPdf(request(), p).catch((e: unknown) => e)) as Error).message).toBe("Export window failed.");
  });
});
