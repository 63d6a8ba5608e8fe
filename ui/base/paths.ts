// Local paths as text, the one place the page cuts and joins them. Only "/" separates: on Linux "\" is an
// ordinary character of a file name ("Invoice\2024.pdf" is one name). Trailing separators never count, so
// "/a/b", "/a/b/" and "/a/b//" all name the folder "b" in "/a"; the root "/" has no name and no parent.

/** The path without its trailing separators, the root kept as "/". */
export function withoutTrailingSeparators(path: string): string {
  let end = path.length;
  while (end > 0 && path[end - 1] === "/") end -= 1;
  return end === 0 && path.length > 0 ? "/" : path.slice(0, end);
}

/** The last name of a path: "b" for "/a/b/", nothing for "/" or "". */
export function baseName(path: string): string {
  const trimmed = withoutTrailingSeparators(path);
  return trimmed === "/" ? "" : trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

/** The folder a path lies in: "/a" for "/a/b/", "/" for "/b", nothing for a bare name or the root. */
export function parentFolder(path: string): string {
  const trimmed = withoutTrailingSeparators(path);
  const cut = trimmed === "/" ? -1 : trimmed.lastIndexOf("/");
  return cut < 0 ? "" : withoutTrailingSeparators(trimmed.slice(0, cut + 1));
}

/** `name` beneath `folder` with one separator between them; the name alone when there is no folder. */
export function joinUnder(folder: string, name: string): string {
  if (folder === "") return name;
  const trimmed = withoutTrailingSeparators(folder);
  const bare = name.replace(/^\/+/, "");
  return trimmed === "/" ? `/${bare}` : `${trimmed}/${bare}`;
}

/**
 * A text (a native error message) with each path beneath `folder` written relative to it: only where a
 * path starts (the text's start, after a space, a quote, a bracket or a colon) and by whole names, so
 * "/a/bc/x" and "/x/a/b/c" stay as they are for the folder "/a/b"; the text as it is for no folder or "/".
 */
export function textRelativeTo(text: string, folder: string): string {
  const outer = withoutTrailingSeparators(folder);
  if (outer === "" || outer === "/") return text;
  const prefix = `${outer}/`;
  let out = "";
  let from = 0;
  for (let at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
    if (at > 0 && !/[\s'"([:]/u.test(text[at - 1] as string)) continue;
    out += text.slice(from, at);
    from = at + prefix.length;
  }
  return out + text.slice(from);
}

/** Whether `path` is `folder` itself or lies beneath it, compared by whole names ("/a/bc" is not under "/a/b"). */
export function isUnder(path: string, folder: string): boolean {
  if (path === "" || folder === "") return false;
  const inner = withoutTrailingSeparators(path);
  const outer = withoutTrailingSeparators(folder);
  if (inner === outer) return true;
  return inner.startsWith(outer === "/" ? "/" : `${outer}/`);
}

/**
 * The deepest folder all `paths` lie in, compared by whole names (repeated separators count as one), with
 * the leading separators all of them share ("//s" keeps its two); none when they share no name. Each path
 * is read once, up to where it parts from the others, so the cost is linear in the paths' total length.
 */
export function deepestSharedFolder(paths: readonly string[]): string | undefined {
  const first = paths[0];
  if (first === undefined) return undefined;
  const names = first.split("/").filter((name) => name !== "");
  let shared = names.length;
  let leading = Infinity;
  for (const path of paths) {
    let at = 0;
    while (path[at] === "/") at += 1;
    leading = Math.min(leading, at);
    let kept = 0;
    while (kept < shared) {
      while (path[at] === "/") at += 1;
      const name = names[kept]!;
      const end = at + name.length;
      if (!path.startsWith(name, at) || (end < path.length && path[end] !== "/")) break;
      at = end;
      kept += 1;
    }
    shared = kept;
    if (shared === 0) return undefined;
  }
  return "/".repeat(leading) + names.slice(0, shared).join("/");
}
