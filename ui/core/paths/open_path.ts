// Opening a path shown on the page through the native side, under the grant of the scope it belongs to.

import { getGrantToken, openGrantedPath, revealGrantedPath } from "../../bridge";
import type { PathKind } from "./display_path";

/**
 * A folder is opened, a file revealed in the file manager, both with the scope's grant token; without a
 * token nothing happens. A failure is not shown: the native side reports what it reports.
 */
export async function openPathInScope(grantConversationId: string, path: string, kind: PathKind): Promise<void> {
  const token = getGrantToken(grantConversationId);
  if (token === undefined) return;
  try {
    if (kind === "directory") await openGrantedPath(path, token);
    else await revealGrantedPath(path, token);
  } catch (error) {
    console.warn("[paths] opening a granted path failed", error);
  }
}
