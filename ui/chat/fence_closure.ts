// Whether a fenced block in streamed model text has its closing fence yet: a card shows what it knows
// of a block that is still arriving, and completes it only once the block is whole.

interface Offsets {
  start?: { offset?: number | undefined } | undefined;
  end?: { offset?: number | undefined } | undefined;
}

/** True once the block at `position` of `source` is closed; a block without a fence is always whole. */
export function isFenceClosed(source: string, position: Offsets | undefined): boolean {
  const start = position?.start?.offset;
  const end = position?.end?.offset;
  if (start === undefined || end === undefined) return true;
  // A block inside a quote or a list carries their markers on each of its lines.
  const lines = source
    .slice(start, end)
    .split("\n")
    .map((line) => line.replace(/^[\s>]*(?:[-*+]\s+|\d+[.)]\s+)?/, "").trimEnd());
  const opening = /^(`{3,}|~{3,})/.exec(lines[0] ?? "")?.[1];
  if (opening === undefined) return true;
  if (lines.length < 2) return false;
  const last = lines[lines.length - 1]!;
  return last.length >= opening.length && [...last].every((char) => char === opening[0]);
}
