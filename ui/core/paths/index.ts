export { displayPath, meaningfulComponents, pathKindOf, relativePath, shortenText } from "./display_path";
export type { DisplayPathOptions, PathDisplayMode, PathKind } from "./display_path";
export { FilePathLink, filePathLinkText } from "./FilePathLink";
export type { FilePathLinkProps } from "./FilePathLink";
export { openPathInScope } from "./open_path";
export { useOpenPathInScope } from "./use_open_path";
export type { ScopedPathOpener } from "./use_open_path";
