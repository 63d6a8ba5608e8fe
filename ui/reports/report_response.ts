// The answer of the report function, taken only when every field has the expected shape. The page keeps
// the parts it shows; the inventories are checked but dropped.

export const TAX_DOCUMENT_FAMILIES = [
  "w2",
  "1099_income",
  "1099_investment",
  "1099_benefits",
  "1098",
  "k1",
  "5498",
  "1095",
  "employment_tax",
  "other",
] as const;

export type TaxDocumentFamily = (typeof TAX_DOCUMENT_FAMILIES)[number];

export interface IssuerChange {
  priorLabel: string;
  currentLabel: string;
  formName: string | null;
  taxDocumentFamily: TaxDocumentFamily | null;
}

export interface DocumentChanges {
  removed: string[];
  added: string[];
  continued: string[];
  issuerChanged: IssuerChange[];
}

export type TdrWarning =
  | { type: "failed_files"; count: number }
  | { type: "unclassified_files"; count: number }
  | { type: "stale_sidecar"; fileId: string; sourcePath: string }
  | { type: "missing_sidecar"; fileId: string }
  | { type: "follow_up_questions_unavailable" };

export interface TdrReport {
  priorYearFolderPath: string;
  currentYearFolderPath: string;
  priorYearLabel: number;
  currentYearLabel: number;
  clientName: string | null;
  documentChanges: DocumentChanges;
  followUpQuestions: string[];
  warnings: TdrWarning[];
}

class Invalid extends Error {}

type Json = Record<string, unknown>;

function fail(): never {
  throw new Invalid();
}

function object(value: unknown): Json {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : fail();
}

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : fail();
}

function texts(value: unknown): string[] {
  return list(value).map((item) => (typeof item === "string" ? item : fail()));
}

function nonEmptyText(value: unknown): string {
  const text = typeof value === "string" ? value.trim() : "";
  return text !== "" ? text : fail();
}

function optionalText(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  return text === "" ? null : text;
}

function trimmedOrNull(value: unknown): string | null {
  return typeof value === "string" ? value.trim() : null;
}

/** A year from 1900 to 2100 by its integer part; anything else is 0. */
export function yearLabelOf(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 0;
  const year = Math.trunc(value);
  return year >= 1900 && year <= 2100 ? year : 0;
}

function count(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) fail();
  const whole = Math.trunc(value);
  return whole >= 0 ? whole : fail();
}

function family(value: unknown): TaxDocumentFamily | null {
  return (TAX_DOCUMENT_FAMILIES as readonly unknown[]).includes(value) ? (value as TaxDocumentFamily) : null;
}

function requiredFamily(value: unknown): TaxDocumentFamily {
  return family(value) ?? fail();
}

function warning(value: unknown): TdrWarning {
  const w = object(value);
  switch (w["type"]) {
    case "failed_files":
    case "unclassified_files":
      return { type: w["type"], count: count(w["count"]) };
    case "stale_sidecar":
      return { type: "stale_sidecar", fileId: nonEmptyText(w["fileId"]), sourcePath: nonEmptyText(w["sourcePath"]) };
    case "missing_sidecar":
      return { type: "missing_sidecar", fileId: nonEmptyText(w["fileId"]) };
    case "follow_up_questions_unavailable":
      return { type: "follow_up_questions_unavailable" };
    default:
      return fail();
  }
}

function issuerChange(value: unknown): IssuerChange {
  const change = object(value);
  return {
    priorLabel: nonEmptyText(change["priorLabel"]),
    currentLabel: nonEmptyText(change["currentLabel"]),
    formName: trimmedOrNull(change["formName"]),
    taxDocumentFamily: family(change["taxDocumentFamily"]),
  };
}

function checkInventory(value: unknown): void {
  const inventory = object(value);
  nonEmptyText(inventory["folderPath"]);
  count(inventory["totalFiles"]);
  count(inventory["processedFiles"]);
  for (const item of list(inventory["files"])) {
    const file = object(item);
    nonEmptyText(file["path"]);
  }
  for (const item of list(inventory["byFormName"])) {
    const entry = object(item);
    if (typeof entry["formName"] !== "string") fail();
    count(entry["count"]);
    texts(entry["issuers"]);
  }
  for (const item of list(inventory["byFamily"])) {
    const entry = object(item);
    requiredFamily(entry["taxDocumentFamily"]);
    count(entry["count"]);
  }
}

/** The report in a response of the report function, or null when the response breaks a rule. */
export function parseReportResponse(body: unknown): TdrReport | null {
  try {
    const root = object(body);
    const changes = object(root["documentChanges"]);
    const inventories = object(root["inventories"]);
    checkInventory(inventories["prior"]);
    checkInventory(inventories["current"]);
    return {
      priorYearFolderPath: nonEmptyText(root["priorYearFolderPath"]),
      currentYearFolderPath: nonEmptyText(root["currentYearFolderPath"]),
      priorYearLabel: yearLabelOf(root["priorYearLabel"]),
      currentYearLabel: yearLabelOf(root["currentYearLabel"]),
      clientName: optionalText(root["clientName"]),
      documentChanges: {
        removed: texts(changes["removed"]),
        added: texts(changes["added"]),
        continued: texts(changes["continued"]),
        issuerChanged: list(changes["issuerChanged"]).map(issuerChange),
      },
      followUpQuestions: texts(root["followUpQuestions"]),
      warnings: list(root["warnings"]).map(warning),
    };
  } catch (error) {
    if (error instanceof Invalid) return null;
    throw error;
  }
}
