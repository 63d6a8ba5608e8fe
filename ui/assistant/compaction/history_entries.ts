// The stored history as a chain of entries, built afresh for each compaction.

import type { AgentMessage, CompactionSummaryMessage } from "../messages";

export interface MessageEntry {
  type: "message";
  id: string;
  parentId?: string;
  timestamp: string;
  message: AgentMessage;
}

export interface CompactionEntry {
  type: "compaction";
  id: string;
  parentId?: string;
  timestamp: string;
  summary: string;
  firstKeptEntryId: string;
  tokensBefore: number;
  fromHook: false;
  message: CompactionSummaryMessage;
}

export type HistoryEntry = MessageEntry | CompactionEntry;

export function buildHistoryEntries(
  messages: readonly AgentMessage[],
  newId: () => string,
  now: Date = new Date(),
): HistoryEntry[] {
  const timestamp = now.toISOString();
  const ids = messages.map(() => newId());
  return messages.map((message, i): HistoryEntry => {
    const link = { id: ids[i]!, ...(i > 0 ? { parentId: ids[i - 1]! } : {}), timestamp };
    if (message.role !== "compactionSummary") return { type: "message", ...link, message };
    return {
      type: "compaction",
      ...link,
      summary: message.summary,
      firstKeptEntryId: ids[i + 1] ?? ids[i]!,
      tokensBefore: message.tokensBefore,
      fromHook: false,
      message,
    };
  });
}
