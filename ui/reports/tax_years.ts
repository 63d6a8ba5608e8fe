// The tax years of a comparison: the year a client folder stands for, and the checks that keep the prior
// year before the current one. Folder paths are compared in one normalised form.

export type SlotKind = "prior" | "current";

export type YearIssue = "equal_years" | "prior_not_before_current";

export const SLOT_KINDS: readonly SlotKind[] = ["prior", "current"];

const YEAR_COMPONENT = /^(19|20)\d{2}$/;
// A year standing as a whole word: no letter, digit or "_" glued to either side.
const YEAR_WORD = /(?<![\p{L}\p{N}_])((?:19|20)\d{2})(?![\p{L}\p{N}_])/u;

/** Every "\" as "/", and no trailing separator. */
export function normaliseFolderPath(path: string): string {
  return path.replace(/\\/g, "/").replace(/[/\\]+$/, "");
}

/** Two folders are the same when their normalised forms are equal; case counts. */
export function isSameFolder(a: string | null, b: string | null): boolean {
  return a !== null && b !== null && normaliseFolderPath(a) === normaliseFolderPath(b);
}

/**
 * The tax year a folder's path names: the first path component that is a year from 1900 to 2099, else
 * the first such year standing as a word in the last component, else the fallback.
 */
export function folderTaxYear(path: string, fallbackYear: number): number {
  const components = path.replace(/\\/g, "/").split("/");
  const exact = components.find((component) => YEAR_COMPONENT.test(component));
  if (exact !== undefined) return Number(exact);
  const last = [...components].reverse().find((component) => component !== "");
  const word = last === undefined ? null : YEAR_WORD.exec(last);
  return word ? Number(word[1]) : fallbackYear;
}

/** Whether a year picked for one slot fits the other slot's year. */
export function checkPickedYear(kind: SlotKind, pickedYear: number, otherYear: number | null): YearIssue | null {
  if (otherYear === null) return null;
  if (pickedYear === otherYear) return "equal_years";
  if (kind === "prior" && pickedYear > otherYear) return "prior_not_before_current";
  if (kind === "current" && pickedYear < otherYear) return "prior_not_before_current";
  return null;
}

export function checkYearPair(priorYear: number, currentYear: number): YearIssue | null {
  if (priorYear === currentYear) return "equal_years";
  if (priorYear > currentYear) return "prior_not_before_current";
  return null;
}

/** The catalogue key under which a year issue is shown. */
export function yearIssueTextKey(issue: YearIssue): "errors.yearOrderEqual" | "errors.yearOrderSwapped" {
  return issue === "equal_years" ? "errors.yearOrderEqual" : "errors.yearOrderSwapped";
}

/** The previous and the current calendar year of the local clock. */
export function defaultYears(now: Date = new Date()): { prior: number; current: number } {
  const current = now.getFullYear();
  return { prior: current - 1, current };
}

export function yearPairLabel(priorYear: number, currentYear: number): string {
  return `${priorYear}\u2013${currentYear}`;
}
