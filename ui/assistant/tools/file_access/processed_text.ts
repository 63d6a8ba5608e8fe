// A file's processed text as the backend holds it: its parsed Markdown, else its parsed JSON.

import type { FilesSource, ProcessedRow } from "./files_source";

export interface ProcessedText {
  row: ProcessedRow;
  text: string;
}

export async function processedTextOf(files: FilesSource, fileId: string): Promise<ProcessedText> {
  const { rows, error } = await files.processedRow(fileId);
  if (error !== null) throw new Error(`Failed to read file ${fileId}: ${error.message}`);
  const row = rows[0];
  if (row === undefined) throw new Error(`File not found: ${fileId}`);
  if (typeof row.parsed_md === "string" && row.parsed_md.trim() !== "") return { row, text: row.parsed_md };
  if (row.parsed_json !== null && row.parsed_json !== undefined) {
    return { row, text: JSON.stringify(row.parsed_json, null, 2) };
  }
  throw new Error(`File ${row.id} does not have processed content available yet.`);
}

export function linesOf(text: string): string[] {
  return text.split("\n");
}
