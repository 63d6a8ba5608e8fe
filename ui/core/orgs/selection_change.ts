/** Whether the active organisation changed: selected for the first time, another one, or none any more. */
export function activeSelectionChanged(previous: string | null | undefined, next: string | null): boolean {
  if (previous === undefined) return next !== null;
  return previous !== next;
}
