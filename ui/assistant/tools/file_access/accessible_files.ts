// Only files of the conversation's file bank reach a tool: the accessible ones, in entry order.

import { fileIdToPath } from "../../../file-bank/queries";
import type { ToolContext } from "../registry";

export function accessibleFiles(context: Pick<ToolContext, "fileBankState">): Map<string, string> {
  const state = context.fileBankState();
  return state === undefined ? new Map() : fileIdToPath(state);
}

export function notAvailableText(fileId: string): string {
  return `File ${fileId} is not available in the current desktop conversation context.`;
}

/** The file's local path; throws the refusal for a file outside the conversation. */
export function requireAccessible(context: Pick<ToolContext, "fileBankState">, fileId: string): string {
  const path = accessibleFiles(context).get(fileId);
  if (path === undefined) throw new Error(notAvailableText(fileId));
  return path;
}
