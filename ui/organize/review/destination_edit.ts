// Editing a row's destination as text: shown relative to the plan's folder, the source's extension locked.

import { baseName } from "../../base/paths";
import { relativePath } from "../../core/paths";
import { isAbsolutePath } from "./plan_paths";

/** The extension of a path's last component with its dot, or "" when it has none. */
export function extensionOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot > 0 && dot < name.length - 1 ? name.slice(dot) : "";
}

export interface DestinationEditText {
  readonly value: string;
  readonly lockedExtension: string;
}

export function destinationEditText(destination: string, sourcePath: string, displayRoot: string): DestinationEditText {
  const lockedExtension = extensionOf(sourcePath);
  let value = displayRoot === "" ? destination : relativePath(destination, displayRoot);
  if (value === ".") value = "";
  if (lockedExtension !== "" && value.toLowerCase().endsWith(lockedExtension.toLowerCase())) value = value.slice(0, -lockedExtension.length);
  return { value, lockedExtension };
}

/** The new destination from the edited text, or nothing for an empty text or ".". */
export function destinationFromEdit(text: string, lockedExtension: string, displayRoot: string, before: string): string | undefined {
  const value = text.trim();
  if (value === "" || value === ".") return undefined;
  const withExtension = value + lockedExtension;
  let path = isAbsolutePath(withExtension)
    ? withExtension
    : displayRoot === ""
      ? `/${withExtension.replace(/^[\\/]+/, "")}`
      : `${displayRoot.replace(/[\\/]+$/, "")}/${withExtension.replace(/^[\\/]+/, "")}`;
  if (before.startsWith("/") && !path.startsWith("/") && !/^[A-Za-z]:/.test(path)) path = `/${path}`;
  return path;
}
