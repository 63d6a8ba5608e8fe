// A dialog closed by the user is no failure: it is neither shown nor reported.

export class DialogCancellationError extends Error {
  constructor() {
    super("");
    this.name = "DialogCancellationError";
  }
}

const CANCELLATION_TEXTS = ["user cancelled", "user canceled", "dialog cancelled", "dialog canceled"];

export function isCancellationText(text: string): boolean {
  const lower = text.trim().toLowerCase();
  return CANCELLATION_TEXTS.some((needle) => lower.includes(needle));
}

export function isDialogCancellation(error: unknown): boolean {
  if (error instanceof DialogCancellationError) return true;
  if (error instanceof Error) return error.name === "DialogCancellationError";
  if (typeof error === "string") return isCancellationText(error);
  return false;
}
