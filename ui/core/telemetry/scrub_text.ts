// Free text of crash reports loses its personal data here: paths keep their last component, URLs their
// scheme, host and path, backend project hosts and the UUIDs in URLs become markers. The native side
// applies the same rules once more to what it receives.

import { baseName } from "../../base/paths";

export const BACKEND_PROJECT_DOMAIN = "supabase.co";
export const BACKEND_HOST_MARKER = "<supabase-host>";
export const UUID_MARKER = "<uuid>";

// Word characters as Unicode defines them for word boundaries (marks and joiners included).
const WORD = String.raw`[\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control}]`;
const WORD_START = `(?<!${WORD})`;
const WORD_END = `(?!${WORD})`;

const URL_PATTERN = /(?:https?|wss?):\/\/[^\p{White_Space}"'<>]+/giu;
const UUID_PATTERN = new RegExp(
  `${WORD_START}[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}${WORD_END}`,
  "gu",
);
const BACKEND_HOST_PATTERN = new RegExp(
  `${WORD_START}[a-z0-9]{20}\\.${BACKEND_PROJECT_DOMAIN.replaceAll(".", "\\.")}${WORD_END}`,
  "gu",
);

const URL_TRAILING_PUNCTUATION = ".,;:!?)]}";
const FILE_RUN_STOPS = "\r\n\"'<>:?#";
const FOLDER_RUN_STOPS = "\r\n\"'<>:?#),;";
const USER_ROOTS = ["Users", "home", "root", "workspace", "tmp", "private", "Volumes", "mnt", "media", "var", "opt"];

/**
 * The last component of a path, the only part a report keeps. Unlike the page's own path rules this reads
 * "\\" as a separator too: a text may quote a path from anywhere, and cutting too much only hides more.
 */
export function lastPathComponent(path: string): string {
  return baseName(path.replaceAll("\\", "/"));
}

interface Match {
  begin: number;
  end: number;
}

function replaceMatches(text: string, find: (t: string, from: number) => Match | null, replace: (m: string) => string): string {
  let out = "";
  let copied = 0;
  for (let m = find(text, 0); m !== null; m = m.end > m.begin ? find(text, m.end) : find(text, m.end + 1)) {
    out += text.slice(copied, m.begin) + replace(text.slice(m.begin, m.end));
    copied = m.end;
    if (copied >= text.length) break;
  }
  return copied === 0 ? text : out + text.slice(copied);
}

const isLetter = (c: string | undefined) => c !== undefined && /^[A-Za-z]$/.test(c);
const isAlnum = (c: string | undefined) => c !== undefined && /^[A-Za-z0-9]$/.test(c);

function drivePrefix(t: string, i: number): number {
  return isLetter(t[i]) && t[i + 1] === ":" && t[i + 2] === "\\" ? 3 : 0;
}

function userRootPrefix(t: string, i: number): number {
  if (t[i] !== "/") return 0;
  for (const root of USER_ROOTS) {
    if (t.startsWith(root, i + 1) && t[i + 1 + root.length] === "/") return root.length + 2;
  }
  return 0;
}

function runEnd(t: string, from: number, stops: string): number {
  for (let k = from; k < t.length; k++) if (stops.includes(t[k] as string)) return k;
  return t.length;
}

// A drive or a slash, a run without stops, then a dot and 2 to 16 letters or digits; the run gives back
// characters (as a greedy pattern would) until such a dot is found. Scanned by hand so that long texts
// with many slashes stay linear per run.
function findFilePath(t: string, from: number): Match | null {
  for (let i = from; i < t.length; ) {
    const prefix = drivePrefix(t, i) || (t[i] === "/" ? 1 : 0);
    if (prefix === 0) {
      i++;
      continue;
    }
    const body = i + prefix;
    const e = runEnd(t, body, FILE_RUN_STOPS);
    for (let k = e - 1; k >= body; k--) {
      if (t[k] === "." && isAlnum(t[k + 1]) && isAlnum(t[k + 2])) {
        let end = k + 3;
        while (end < t.length && end < k + 17 && isAlnum(t[end])) end++;
        return { begin: i, end };
      }
    }
    // Later starts in this run fail the same way; only a drive letter just before a stopping ":" begins anew.
    i = e > i + 1 ? e - 1 : i + 1;
  }
  return null;
}

// A drive or one of the user folders, running up to a stop; the stop itself stays in the text.
function findFolderPath(t: string, from: number): Match | null {
  for (let i = from; i < t.length; i++) {
    const prefix = drivePrefix(t, i) || userRootPrefix(t, i);
    if (prefix !== 0) return { begin: i, end: runEnd(t, i + prefix, FOLDER_RUN_STOPS) };
  }
  return null;
}

function patternFinder(pattern: RegExp): (t: string, from: number) => Match | null {
  return (t, from) => {
    pattern.lastIndex = from;
    const m = pattern.exec(t);
    return m === null ? null : { begin: m.index, end: m.index + m[0].length };
  };
}

function replaceBackendHosts(text: string): string {
  return replaceMatches(text, patternFinder(BACKEND_HOST_PATTERN), () => BACKEND_HOST_MARKER);
}

/** Text known to hold no URL: backend hosts, then file paths, then folder paths. */
export function scrubPlainText(text: string): string {
  const hosts = replaceBackendHosts(text);
  const files = replaceMatches(hosts, findFilePath, lastPathComponent);
  return replaceMatches(files, findFolderPath, lastPathComponent);
}

// Percent escapes decoded to bytes, read as UTF-8 with each ill-formed part one replacement character.
function percentDecode(text: string): string {
  if (!text.includes("%")) return text;
  const bytes: number[] = [];
  const encoder = new TextEncoder();
  for (let i = 0; i < text.length; ) {
    if (text[i] === "%" && /^[0-9A-Fa-f]{2}$/.test(text.slice(i + 1, i + 3))) {
      bytes.push(Number.parseInt(text.slice(i + 1, i + 3), 16));
      i += 3;
      continue;
    }
    const cp = text.codePointAt(i) as number;
    const ch = String.fromCodePoint(cp);
    bytes.push(...encoder.encode(ch));
    i += ch.length;
  }
  return new TextDecoder("utf-8", { fatal: false }).decode(new Uint8Array(bytes));
}

/** One URL: scheme, host and decoded path with UUIDs replaced; no user info, query or fragment. */
export function scrubUrl(url: string): string {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return scrubPlainText(url);
  }
  const host = replaceBackendHosts(parsed.host);
  const path = replaceMatches(percentDecode(parsed.pathname), patternFinder(UUID_PATTERN), () => UUID_MARKER);
  return `${parsed.protocol}//${host}${path}`;
}

/** Free text that may hold URLs: each URL scrubbed as a URL, the text between them as plain text. */
export function scrubText(text: string): string {
  let out = "";
  let copied = 0;
  URL_PATTERN.lastIndex = 0;
  for (let m = URL_PATTERN.exec(text); m !== null; m = URL_PATTERN.exec(text)) {
    if (m.index > copied) out += scrubPlainText(text.slice(copied, m.index));
    let keep = m[0].length;
    while (keep > 0 && URL_TRAILING_PUNCTUATION.includes(m[0][keep - 1] as string)) keep--;
    out += scrubUrl(m[0].slice(0, keep)) + m[0].slice(keep);
    copied = m.index + m[0].length;
  }
  if (copied === 0) return scrubPlainText(text);
  return copied < text.length ? out + scrubPlainText(text.slice(copied)) : out;
}
