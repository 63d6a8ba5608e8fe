// Opening a path shown on the page through the native side, under the grant of the scope it belongs to.

import { getGrantToken, openGrantedPath, revealGrantedPath } from "../../bridge";
import type { PathKind } from "./display_path";

/**
 * A folder is opened, a file revealed in the file manager (or its folder opened where no file manager
 * shows single files), both with the scope's grant token; without a token nothing happens. Rejects with
 * the native side's failure.
 */
export async function openPathInScope(grantConversationId: string, path: string, kind: PathKind): Promise<void> {
  const token = getGrantToken(grantConversationId);
  if (token === undefined) return;
  if (kind === "directory") await openGrantedPath(path, token);
  else await revealGrantedPath(path, token);
}
