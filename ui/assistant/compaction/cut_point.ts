// Where to cut a long history: the newest part (about 20,000 estimated tokens) stays word for word,
// everything before it is summarised. A cut never falls on a tool result, so a tool call and its
// result stay together; a cut inside a turn summarises that turn's beginning on its own.

import type { AgentMessage } from "../messages";
import { messageTokens } from "./estimate";
import type { HistoryEntry } from "./history_entries";
import { COMPACTION_SETTINGS } from "./settings";

export interface CompactionPlan {
  /** Summarised as the main checkpoint. */
  main: AgentMessage[];
  /** The start of the turn the cut falls into, summarised apart; empty when the cut is at a user message. */
  turnPrefix: AgentMessage[];
  /** The summary of the latest earlier compaction, handed to the main request. */
  previousSummary: string | undefined;
  /** The stored message the kept part starts with. */
  firstKept: AgentMessage;
  /** What the model saw before: the latest summary and everything after it. */
  visible: AgentMessage[];
}

function isCutPoint(entry: HistoryEntry): boolean {
  return entry.type === "message" && (entry.message.role === "user" || entry.message.role === "assistant");
}

/** The index of the first kept entry within `entries[start..]`, or none when the part has no cut point. */
export function findCutIndex(entries: readonly HistoryEntry[], start: number, keepTokens: number): number | undefined {
  let firstCutPoint: number | undefined;
  for (let i = start; i < entries.length; i++) {
    if (isCutPoint(entries[i]!)) {
      firstCutPoint = i;
      break;
    }
  }
  if (firstCutPoint === undefined) return undefined;

  let sum = 0;
  let reachedAt: number | undefined;
  for (let i = entries.length - 1; i >= start; i--) {
    sum += messageTokens(entries[i]!.message);
    if (sum >= keepTokens) {
      reachedAt = i;
      break;
    }
  }
  if (reachedAt === undefined) return firstCutPoint;
  for (let i = reachedAt; i < entries.length; i++) if (isCutPoint(entries[i]!)) return i;
  return firstCutPoint;
}

/** What a compaction of these entries would summarise and keep; none when there is nothing to do. */
export function planCompaction(
  entries: readonly HistoryEntry[],
  keepTokens: number = COMPACTION_SETTINGS.keepRecentTokens,
): CompactionPlan | undefined {
  if (entries.length === 0 || entries.at(-1)!.type === "compaction") return undefined;

  let start = 0;
  let previousSummary: string | undefined;
  let visibleFrom = 0;
  for (let i = entries.length - 1; i >= 0; i--) {
    const entry = entries[i]!;
    if (entry.type !== "compaction") continue;
    previousSummary = entry.summary;
    visibleFrom = i;
    const kept = entries.findIndex((e) => e.id === entry.firstKeptEntryId);
    start = kept > i ? kept : i + 1;
    break;
  }

  const cut = findCutIndex(entries, start, keepTokens);
  if (cut === undefined) return undefined;
  const messagesOf = (from: number, to: number) => entries.slice(from, to).map((e) => e.message);

  let mainEnd = cut;
  let turnPrefix: AgentMessage[] = [];
  if (entries[cut]!.message.role !== "user") {
    let turnStart = start;
    for (let i = cut - 1; i >= start; i--) {
      if (entries[i]!.type === "message" && entries[i]!.message.role === "user") {
        turnStart = i;
        break;
      }
    }
    mainEnd = turnStart;
    turnPrefix = messagesOf(turnStart, cut);
  }
  const main = messagesOf(start, mainEnd);
  if (main.length === 0) return undefined;
  return {
    main,
    turnPrefix,
    previousSummary,
    firstKept: entries[cut]!.message,
    visible: messagesOf(visibleFrom, entries.length),
  };
}
