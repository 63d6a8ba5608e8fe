// Local paths shortened for display, or shown relative to a folder. Pure text: "/" and "\" both count
// as separators, as the native side reports either.

export type PathDisplayMode = "smart" | "compact" | "relative" | "filename";
export type PathKind = "file" | "directory";

export interface DisplayPathOptions {
  mode?: PathDisplayMode;
  /** Trailing segments kept by the smart form (2 by default). */
  maxSegments?: number;
  /** Length limit of the compact form (50 by default). */
  maxLength?: number;
  relativeTo?: string;
  /** Keeps drive, user folder and the like in the components. */
  noPrefixFiltering?: boolean;
}

const normalise = (path: string) => path.replace(/\\/g, "/");
const withoutTrailingSlashes = (path: string) => path.replace(/\/+$/, "");

export function relativePath(path: string, folder: string): string {
  if (path === "" || folder === "") return path;
  const normalPath = normalise(path);
  const normalFolder = withoutTrailingSlashes(normalise(folder));
  if (withoutTrailingSlashes(normalPath) === normalFolder) return ".";
  if (normalPath.startsWith(`${normalFolder}/`)) return normalPath.slice(normalFolder.length + 1) || ".";
  return normalPath;
}

export function pathKindOf(path: string, kind?: PathKind): PathKind {
  if (kind !== undefined) return kind;
  return path.endsWith("/") || path.endsWith("\\") ? "directory" : "file";
}

const SKIPPED_FOLDERS = new Set(["Documents", "Library", "AppData"]);

/** The components that say something about a file: drive, user folder and system folders dropped. */
export function meaningfulComponents(path: string, filterPrefixes = true): string[] {
  const parts = normalise(path).split("/").filter((part) => part !== "");
  if (!filterPrefixes) return parts;
  let start = 0;
  if (/^[A-Za-z]:$/.test(parts[0] ?? "")) start += 1;
  const first = parts[start];
  if (first === "Users" || first === "home") start = Math.min(parts.length, start + 2);
  else if (first === "var" || first === "tmp" || first === "private") start += 1;
  while (start < parts.length && SKIPPED_FOLDERS.has(parts[start]!)) start += 1;
  return parts.slice(start);
}

/** The text cut to `limit` characters, its middle replaced by "...". */
export function shortenText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  if (limit < 10) return text.slice(0, limit);
  const room = limit - 3;
  const head = Math.floor(room * 0.4);
  return `${text.slice(0, head)}...${text.slice(text.length - (room - head))}`;
}

function compact(path: string, limit: number, filterPrefixes: boolean): string {
  const normal = normalise(path);
  if (normal.length <= limit) return normal;
  const components = meaningfulComponents(path, filterPrefixes);
  const last = normal.split("/").filter((part) => part !== "").at(-1) ?? normal;
  if (last.length >= limit - 10) return shortenText(last, limit);
  if (components.length === 0) return shortenText(normal, limit);
  if (components.length === 1) return shortenText(components[0]!, limit);
  const joined = `${components[0]}/.../${components.at(-1)}`;
  return joined.length <= limit ? joined : shortenText(components.at(-1)!, limit);
}

export function displayPath(path: string, options: DisplayPathOptions = {}): string {
  const mode = options.mode ?? "smart";
  const filterPrefixes = options.noPrefixFiltering !== true;
  switch (mode) {
    case "filename":
      return normalise(path).split("/").filter((part) => part !== "").at(-1) ?? "";
    case "relative":
      return options.relativeTo === undefined ? path : relativePath(path, options.relativeTo);
    case "compact":
      return compact(path, options.maxLength ?? 50, filterPrefixes);
    case "smart": {
      const components = meaningfulComponents(path, filterPrefixes);
      const keep = options.maxSegments ?? 2;
      if (components.length === 0) return path;
      if (components.length <= keep) return components.join("/");
      return `.../${components.slice(-keep).join("/")}`;
    }
  }
}
