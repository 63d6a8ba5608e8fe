// A local path as the page shows it: shortened, the full path as tooltip, and with an open callback a
// button that opens the folder or reveals the file.

import { useTranslator } from "../languages";
import { displayPath, pathKindOf, relativePath, type PathDisplayMode, type PathKind } from "./display_path";

export interface FilePathLinkProps {
  path: string;
  /** Shown relative to this folder when that changes the text. */
  displayRoot?: string;
  kind?: PathKind;
  mode?: PathDisplayMode;
  maxSegments?: number;
  maxLength?: number;
  onOpen?: (path: string, kind: PathKind) => void;
  className?: string;
}

export function filePathLinkText({ path, displayRoot, mode, maxSegments, maxLength }: FilePathLinkProps): string {
  const relative = displayRoot === undefined ? path : relativePath(path, displayRoot);
  const isRelative = relative !== path && relative !== path.replace(/\\/g, "/");
  if (mode === undefined) return relative;
  return displayPath(relative, {
    mode,
    ...(maxSegments !== undefined ? { maxSegments } : {}),
    ...(maxLength !== undefined ? { maxLength } : {}),
    ...(isRelative ? { noPrefixFiltering: true } : {}),
  });
}

export function FilePathLink(props: FilePathLinkProps) {
  const t = useTranslator();
  const text = filePathLinkText(props);
  const kind = pathKindOf(props.path, props.kind);
  const className = ["file-path-link", props.className].filter(Boolean).join(" ");
  if (props.onOpen === undefined) {
    return (
      <span className={className} title={props.path}>
        {text}
      </span>
    );
  }
  const label = kind === "directory" ? t("common.filePathLink.openFolder", { path: props.path }) : t("common.filePathLink.revealFile", { path: props.path });
  const onOpen = props.onOpen;
  return (
    <button type="button" className={`${className} link-button`} title={props.path} aria-label={label} onClick={() => onOpen(props.path, kind)}>
      {text}
    </button>
  );
}
