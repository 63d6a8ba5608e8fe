// One line per operation on the review card, and the outcome lines after a run.

import { baseName } from "../../../base/paths";
import type { KeyIn, MessageValues } from "../../../core/languages";
import type { LooseOperation } from "./operations";
import type { PdfEditResult } from "./executions";

export type EditPdfTranslate = (key: KeyIn<"chat.editPdf">, values?: MessageValues) => string;

/** The last name of a path; "—" when there is none. */
export function fileNameOf(path: unknown): string {
  if (typeof path !== "string" || path.trim() === "") return "—";
  return baseName(path) || "—";
}

const joined = (value: unknown) => (Array.isArray(value) ? value.map(String).join(", ") : "");

export function operationSummary(op: LooseOperation, t: EditPdfTranslate): string {
  const output = fileNameOf(op["outputPath"]);
  switch (op["operationType"]) {
    case "rotatePages":
      return t("rotatePagesSummary", { pages: joined(op["pageNumbers"]), degrees: String(op["rotationDegrees"] ?? ""), output });
    case "deletePages":
      return t("deletePagesSummary", { pages: joined(op["excludePageNumbers"]), output });
    case "reorderPages":
      return t("reorderPagesSummary", { order: joined(op["newOrder"]), output });
    case "merge":
      return t("mergeSummary", { count: Array.isArray(op["sourcePaths"]) ? op["sourcePaths"].length : 0, output });
    case "split": {
      const segments = op["segments"];
      if (Array.isArray(segments) && segments.length > 0) return t("splitWithSegments", { count: segments.length });
      const source = op["sourcePath"];
      return typeof source === "string" && source.trim() !== "" ? t("splitPendingWithSource", { source: fileNameOf(source) }) : t("splitPendingNoSource");
    }
    case "autoRotatePages": {
      const orientations = Array.isArray(op["pageOrientations"]) ? op["pageOrientations"] : [];
      const turned = orientations.filter((entry) => {
        const angle = Number((entry as Record<string, unknown> | null)?.["originalOrientationAngle"]);
        return Number.isFinite(angle) && angle % 360 !== 0;
      }).length;
      return t("autoRotatePages", { count: turned, output });
    }
    default:
      return String(op["operationType"] ?? "—");
  }
}

/** The lines of a completed run: one per operation whose outputs last, in the order they were reported. */
export function resultLines(results: readonly PdfEditResult[], t: EditPdfTranslate): string[] {
  return results
    .filter((result) => !result.isIntermediate)
    .map((result) =>
      result.ok
        ? t("opOk", { index: result.index + 1, fileList: result.outputPaths.map(fileNameOf).join(", ") })
        : t("opFailed", { index: result.index + 1, detail: result.message !== undefined && result.message !== "" ? `: ${result.message}` : "" }),
    );
}

/** A source the run set aside, with the name it now has. */
export function setAsideLine(shelved: { originalPath: string; finalPath: string }, t: EditPdfTranslate): string {
  return t("setAside", { file: fileNameOf(shelved.originalPath), name: fileNameOf(shelved.finalPath) });
}

const OUTSIDE_GRANT = "Path outside granted access: ";

/**
 * A row refused for a path outside the chat's access: what the user can do about it, naming the file,
 * instead of the bare error with its full path. Other verdicts are shown as they came.
 */
export function verdictText(message: string, t: EditPdfTranslate): string {
  if (!message.startsWith(OUTSIDE_GRANT)) return message;
  return t("outsideAddedFolder", { file: fileNameOf(message.slice(OUTSIDE_GRANT.length)) });
}
