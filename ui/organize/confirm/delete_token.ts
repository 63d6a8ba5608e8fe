// The typed word that guards every destructive action of the page.

export const DELETE_TOKEN = "delete";

/** Any case, surrounding blanks ignored. */
export function isDeleteConfirmed(typed: string): boolean {
  return typed.trim().toLowerCase() === DELETE_TOKEN;
}

export type DestructiveScope = "acceptOne" | "acceptMany" | "apply";
