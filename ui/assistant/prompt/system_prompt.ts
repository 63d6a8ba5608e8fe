// The system prompt of one model request: the mode's fixed sections, the user's time and the files the
// assistant may read.

import { baseName } from "../../base/paths";
import { isFileAccessible } from "../../file-bank/queries";
import type { FileBankState } from "../../file-bank/state";
import type { AssistantMode } from "./modes";
import {
  ANALYZE_ROLE,
  CALENDAR,
  EMAIL,
  MULTIFORM_FIRST,
  ORGANIZE_ROLE,
  PATH_LANGUAGE,
  PDF_EDITS,
  RENAME_HANDOFF,
  SHELVING,
  TAX_COMPARISON,
} from "./sections";
import type { TimeContext } from "./time_context";

const MODE_PROMPTS: Readonly<Record<AssistantMode, string>> = {
  organize: [ORGANIZE_ROLE, TAX_COMPARISON, RENAME_HANDOFF, SHELVING, MULTIFORM_FIRST, PDF_EDITS, PATH_LANGUAGE, EMAIL, CALENDAR].join(""),
  analyze: [ANALYZE_ROLE, TAX_COMPARISON, PDF_EDITS, PATH_LANGUAGE, EMAIL, CALENDAR].join(""),
};

export interface TaggedFile {
  fileId: string;
  name: string;
}

/** The files of the bank the assistant may read, in bank order. */
export function taggedFilesOf(state: FileBankState | undefined): TaggedFile[] {
  const tagged: TaggedFile[] = [];
  for (const entry of state?.entries ?? []) {
    for (const file of entry.files) {
      if (isFileAccessible(file) && "fileId" in file && file.fileId !== undefined) {
        tagged.push({ fileId: file.fileId, name: baseName(file.localPath) });
      }
    }
  }
  return tagged;
}

function timeSection(time: TimeContext): string {
  return [
    "",
    "## User Time Context",
    `- Current local time: ${time.nowLocal}`,
    `- Local timezone: ${time.timeZone}`,
    `- Current UTC time: ${time.nowUtc}`,
    `- Current UTC offset minutes: ${time.utcOffsetMinutes}`,
    "Use this time context when resolving relative dates/times such as 'today', 'tomorrow', or '5 hours from now'. For future calendar events, preserve the user's local timezone semantics when possible and convert to UTC timestamps for ICS output.",
  ].join("\n");
}

function taggedSection(files: readonly TaggedFile[]): string {
  return [
    "",
    "## Tagged Files",
    "You can read the following files using the read_file_content tool:",
    ...files.map((file) => `- ${file.fileId}: ${file.name}`),
  ].join("\n");
}

export function buildSystemPrompt(mode: AssistantMode, taggedFiles?: readonly TaggedFile[] | null, time?: TimeContext | null): string {
  const base = MODE_PROMPTS[mode];
  if (base === undefined) throw new Error(`Unknown desktop agent mode: ${String(mode)}`);
  const parts = [base];
  if (time) parts.push(timeSection(time));
  if (taggedFiles && taggedFiles.length > 0) parts.push(taggedSection(taggedFiles));
  return parts.join("\n");
}
