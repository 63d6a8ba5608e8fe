// The path filter of the file search: an absolute prefix, or a folder path relative to some root.

import { isUnder } from "../../../base/paths";

export function matchesPathFilter(filePath: string, filter: string): boolean {
  const path = filePath.replace(/\\/g, "/");
  const wanted = filter.replace(/\\/g, "/");
  if (wanted.trim() === "") return true;
  if (isUnder(path, wanted)) return true;
  const relative = wanted.replace(/^\/+/, "").replace(/\/+$/, "");
  if (relative === "") return true;
  if (path.endsWith(`/${relative}`)) return true;
  return relative.includes("/") && path.includes(`/${relative}/`);
}
