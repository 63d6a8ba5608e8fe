// `read_file_content`: a window of a file's processed text, capped, with a note on how to read on.

import { Type, type Static } from "@sinclair/typebox";

import { textBlock, type AgentTool } from "../../messages";
import type { ToolContext } from "../registry";
import { requireAccessible } from "../file_access/accessible_files";
import type { FilesSource } from "../file_access/files_source";
import { linesOf, processedTextOf } from "../file_access/processed_text";
import { truncateToLimits } from "../file_access/truncate";

const parameters = Type.Object({
  fileId: Type.String({ description: "File ID." }),
  offset: Type.Optional(Type.Number({ description: "Start line (1-based)." })),
  limit: Type.Optional(Type.Number({ description: "Max lines." })),
});

export interface ReadFileContentDetails {
  content: string;
  fileName: string | null;
  fileType: string;
  totalLines: number;
  truncated: boolean;
}

export interface ReadWindow {
  text: string;
  totalLines: number;
  truncated: boolean;
}

/** The lines from `offset` (1-based) for at most `limit` lines, capped, followed by the continuation note. */
export function readWindow(content: string, offset: number | undefined, limit: number | undefined): ReadWindow {
  const lines = linesOf(content);
  const n = lines.length;
  const start = offset !== undefined && offset !== 0 ? Math.max(0, Math.floor(offset) - 1) : 0;
  if (start >= n) throw new Error(`Offset ${offset} is beyond end of file (${n} lines total)`);
  const end = limit !== undefined ? Math.min(n, start + Math.max(0, Math.floor(limit))) : n;
  const cut = truncateToLimits(lines.slice(start, end).join("\n"));
  const first = start + 1;
  let note: string | null = null;
  if (cut.truncated && cut.outputLines === 0) {
    note = `[Line ${first} exceeds size limit. Use offset=${first + 1} to skip and continue.]`;
  } else if (cut.truncated) {
    const last = start + cut.outputLines;
    note = `[Showing lines ${first}-${last} of ${n}. Use offset=${last + 1} to continue.]`;
  } else if (end < n) {
    note = `[${n - end} more lines in file. Use offset=${end + 1} to continue.]`;
  }
  return { text: note === null ? cut.text : `${cut.text}\n\n${note}`, totalLines: n, truncated: cut.truncated };
}

export function createReadFileContentTool(context: ToolContext, files: FilesSource): AgentTool<typeof parameters> {
  return {
    name: "read_file_content",
    label: "Read file content",
    description: "Read parsed file content. Output capped at 2000 lines / 50KB. Use offset/limit for large files.",
    parameters,
    async execute(_toolCallId, args: Static<typeof parameters>) {
      requireAccessible(context, args.fileId);
      const { row, text } = await processedTextOf(files, args.fileId);
      const window = readWindow(text, args.offset, args.limit);
      const details: ReadFileContentDetails = {
        content: window.text,
        fileName: row.original_filename,
        fileType: row.content_type ?? "application/octet-stream",
        totalLines: window.totalLines,
        truncated: window.truncated,
      };
      return { content: [textBlock(window.text)], details };
    },
  };
}
