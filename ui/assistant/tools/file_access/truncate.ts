// Caps on what one tool result may hold, counted in whole lines and UTF-8 bytes.

export const DEFAULT_MAX_LINES = 2000;
export const DEFAULT_MAX_BYTES = 51200;

/** The UTF-8 size of a text (a lone surrogate counts as the 3 bytes of its replacement). */
export function utf8Bytes(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

export interface Truncation {
  text: string;
  truncated: boolean;
  truncatedBy: "lines" | "bytes" | null;
  totalLines: number;
  outputLines: number;
}

/** Whole lines from the start while within both limits; a line that would pass the byte limit ends the output. */
export function truncateToLimits(text: string, maxLines = DEFAULT_MAX_LINES, maxBytes = DEFAULT_MAX_BYTES): Truncation {
  const lines = text.split("\n");
  const totalLines = lines.length;
  if (totalLines <= maxLines && utf8Bytes(text) <= maxBytes) {
    return { text, truncated: false, truncatedBy: null, totalLines, outputLines: totalLines };
  }
  let bytes = 0;
  let kept = 0;
  let truncatedBy: "lines" | "bytes" = "bytes";
  for (const line of lines) {
    if (kept >= maxLines) {
      truncatedBy = "lines";
      break;
    }
    const lineBytes = utf8Bytes(line) + (kept > 0 ? 1 : 0);
    if (bytes + lineBytes > maxBytes) break;
    bytes += lineBytes;
    kept++;
  }
  return { text: lines.slice(0, kept).join("\n"), truncated: true, truncatedBy, totalLines, outputLines: kept };
}
