// The texts a file of the bank fails with. Every failure of one file ends in that file's failed state; no
// flow fails as a whole.

export const FAILURE_TEXTS = {
  upload: "Upload failed",
  lookup: "Lookup failed",
  scan: "Scan failed",
  rehydration: "Rehydration failed",
  simpleText: "Simple text ingest failed",
  enqueue: "Enqueue failed",
  notInScan: "File not found in scan",
  processing: "Processing failed",
  unableToClassify: "Unable to enqueue classify job or register for monitoring.",
  fallbackFailed: ". Fallback failed: unable to enqueue classify job.",
} as const;

/** An `Error`'s message; any other rejection (a native error answer among them) gives the fixed text. */
export function messageOr(error: unknown, fixed: string): string {
  return error instanceof Error ? error.message : fixed;
}
