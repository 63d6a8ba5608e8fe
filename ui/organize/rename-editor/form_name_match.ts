// Matching typed text to the known tax form names: Jaro-Winkler over the upper-cased texts or the
// normalised keys, whichever is closer.

import { taxFormNames } from "../../domain/kinds/document_kinds";
import { normalizedFormKey } from "../../domain/naming/tax_naming";

export const FORM_NAME_MATCH_THRESHOLD = 0.55;
export const FORM_NAME_MATCH_LIMIT = 8;

export function jaroWinkler(a: string, b: string): number {
  if (a === b) return 1;
  if (a.length === 0 || b.length === 0) return 0;
  const window = Math.max(0, Math.floor(Math.max(a.length, b.length) / 2) - 1);
  const aMatched = new Array<boolean>(a.length).fill(false);
  const bMatched = new Array<boolean>(b.length).fill(false);
  let matches = 0;
  for (let i = 0; i < a.length; i++) {
    for (let j = Math.max(0, i - window); j < Math.min(b.length, i + window + 1); j++) {
      if (bMatched[j] || a[i] !== b[j]) continue;
      aMatched[i] = bMatched[j] = true;
      matches += 1;
      break;
    }
  }
  if (matches === 0) return 0;
  let transpositions = 0;
  let k = 0;
  for (let i = 0; i < a.length; i++) {
    if (!aMatched[i]) continue;
    while (!bMatched[k]) k += 1;
    if (a[i] !== b[k]) transpositions += 1;
    k += 1;
  }
  const jaro = (matches / a.length + matches / b.length + (matches - transpositions / 2) / matches) / 3;
  let prefix = 0;
  while (prefix < 4 && prefix < a.length && prefix < b.length && a[prefix] === b[prefix]) prefix += 1;
  return jaro + prefix * 0.1 * (1 - jaro);
}

function similarity(text: string, formName: string): number {
  const plain = jaroWinkler(text.toUpperCase(), formName.toUpperCase());
  const keyed = jaroWinkler(normalizedFormKey(text), normalizedFormKey(formName));
  return Math.max(plain, keyed);
}

/** Up to eight form names at least 0.55 similar, best first; ties to the shorter, then alphabetical. */
export function formNameMatches(text: string, names: readonly string[] = taxFormNames()): string[] {
  if (text.trim() === "") return [];
  return names
    .map((name) => ({ name, score: similarity(text.trim(), name) }))
    .filter((entry) => entry.score >= FORM_NAME_MATCH_THRESHOLD)
    .sort((a, b) => b.score - a.score || a.name.length - b.name.length || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
    .slice(0, FORM_NAME_MATCH_LIMIT)
    .map((entry) => entry.name);
}

/** The form a typed text names: the exact name, else the one sharing its key (by case when several), else none. */
export function resolveFormName(text: string, names: readonly string[] = taxFormNames()): string | undefined {
  const typed = text.trim();
  if (names.includes(typed)) return typed;
  const key = normalizedFormKey(typed);
  const sharing = names.filter((name) => normalizedFormKey(name) === key);
  if (sharing.length === 1) return sharing[0];
  if (sharing.length > 1) return sharing.find((name) => name.toLowerCase() === typed.toLowerCase());
  return undefined;
}
