// `grep_file_content`: the lines of a file's processed text that contain a text, with context lines.

import { Type, type Static } from "@sinclair/typebox";

import { textBlock, type AgentTool } from "../../messages";
import type { ToolContext } from "../registry";
import { requireAccessible } from "../file_access/accessible_files";
import type { FilesSource } from "../file_access/files_source";
import { linesOf, processedTextOf } from "../file_access/processed_text";
import { DEFAULT_MAX_BYTES, truncateToLimits } from "../file_access/truncate";

export const MAX_GREP_MATCHES = 100;
export const NO_MATCHES = "No matches found";

const parameters = Type.Object({
  fileId: Type.String({ description: "File ID." }),
  pattern: Type.String({ description: "Case-insensitive substring." }),
  context: Type.Optional(Type.Number({ description: "Lines before/after each match (default 0)." })),
});

export interface GrepDetails {
  matches: number;
  totalLines: number;
  content: string;
}

export function grepLines(content: string, pattern: string, context: number | undefined): GrepDetails {
  const lines = linesOf(content);
  const needle = pattern.trim().toLowerCase();
  const around = context !== undefined && context > 0 ? Math.floor(context) : 0;
  const matches: number[] = [];
  for (let i = 0; i < lines.length && matches.length < MAX_GREP_MATCHES; i++) {
    if (lines[i]!.toLowerCase().includes(needle)) matches.push(i);
  }
  if (matches.length === 0) return { matches: 0, totalLines: lines.length, content: NO_MATCHES };

  const matching = new Set(matches);
  const out: string[] = [];
  let emittedThrough = -1;
  for (const match of matches) {
    const from = Math.max(match - around, emittedThrough + 1);
    const to = Math.min(match + around, lines.length - 1);
    for (let i = from; i <= to; i++) out.push(`${i + 1}${matching.has(i) ? ":" : "-"} ${lines[i]}`);
    emittedThrough = Math.max(emittedThrough, to);
  }
  const cut = truncateToLimits(out.join("\n"), Number.POSITIVE_INFINITY, DEFAULT_MAX_BYTES);
  const notes: string[] = [];
  if (matches.length >= MAX_GREP_MATCHES) notes.push(`${MAX_GREP_MATCHES} matches limit reached. Refine pattern for more`);
  if (cut.truncated) notes.push("50KB limit reached");
  const text = notes.length > 0 ? `${cut.text}\n\n[${notes.join(". ")}]` : cut.text;
  return { matches: matches.length, totalLines: lines.length, content: text };
}

export function createGrepFileContentTool(context: ToolContext, files: FilesSource): AgentTool<typeof parameters> {
  return {
    name: "grep_file_content",
    label: "Grep file content",
    description:
      "Search within a file for specific content. Returns matching lines with line numbers. Output capped at 100 matches / 50KB.",
    parameters,
    async execute(_toolCallId, args: Static<typeof parameters>) {
      requireAccessible(context, args.fileId);
      const { text } = await processedTextOf(files, args.fileId);
      const details = grepLines(text, args.pattern, args.context);
      return { content: [textBlock(details.content)], details };
    },
  };
}
