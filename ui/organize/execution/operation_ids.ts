// Stable operation ids: the same proposal always yields the same ids, so a stored review stays valid
// when the chat is reopened.

export function organizeOperationId(
  toolCallId: string | undefined,
  index: number,
  operation: { readonly operationType?: string; readonly sourcePath?: string },
): string {
  const key = `${operation.operationType ?? ""}|${operation.sourcePath ?? ""}|${index}`;
  return `op-${toolCallId || "local"}-${index}-${key.length}-${key.slice(0, 48)}`;
}
