// Reading values out of a document's metadata record.

/** A document's metadata record as the backend extracted it. */
export type Metadata = Readonly<Record<string, unknown>>;

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isBlankItem(value: unknown): boolean {
  return value === null || value === undefined || (typeof value === "string" && value.trim() === "");
}

/** Absent, null, blank text, an empty list or a list of only null or blank items. */
export function isEmptyValue(value: unknown): boolean {
  if (Array.isArray(value)) return value.every(isBlankItem);
  return isBlankItem(value);
}

/** Reads a metadata key; a dotted key walks nested objects. Only own keys count. */
export function readField(metadata: Metadata | null | undefined, key: string): unknown {
  let current: unknown = metadata;
  for (const part of key.split(".")) {
    if (!isPlainObject(current) || !Object.prototype.hasOwnProperty.call(current, part)) return undefined;
    current = current[part];
  }
  return current;
}

/** A tax year counts only as a number greater than 2000 (the text "2024" does not). */
export function isTaxYear(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value > 2000;
}

/** The trimmed text of a text or number value, else empty text. */
export function trimmedText(value: unknown): string {
  if (typeof value === "string") return value.trim();
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

/** A finite number, or a text that trims to one. */
export function finiteNumberOf(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value !== "string") return undefined;
  const text = value.trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(text)) return undefined;
  const parsed = Number(text);
  return Number.isFinite(parsed) ? parsed : undefined;
}

/** The calendar date a text starts with, as written (no time-zone shift). */
export function leadingIsoDate(value: unknown): { year: number; month: number; day: number } | undefined {
  if (typeof value !== "string") return undefined;
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(value);
  if (!match) return undefined;
  return { year: Number(match[1]), month: Number(match[2]), day: Number(match[3]) };
}

/** `tax_form` itself and its refined kinds count as tax forms. */
export function isTaxFormKind(kind: string | null | undefined): boolean {
  return kind === "tax_form" || (typeof kind === "string" && kind.startsWith("tax_form_"));
}
