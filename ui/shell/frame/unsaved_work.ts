// The work signing out or closing the window would throw away: notes (the editor keeps them in memory
// only) and plans with accepted rows that were not applied, in Organize Files or in a chat's card.

import type { TabStore } from "../../core/tabs/tab_store";
import type { MarkdownPayload, MarkdownTab } from "../../markdown/markdown_tabs";
import type { OrganizeTabStore } from "../../organize/view/organize_tabs";

export interface UnsavedWork {
  readonly notes: number;
  readonly plans: number;
}

export interface UnsavedWorkSources {
  readonly notes: TabStore<MarkdownTab, MarkdownPayload>;
  readonly plans: OrganizeTabStore;
  /** The phase of a plan's run, undefined when it never ran. */
  phaseOf(toolCallId: string): string | undefined;
  /** How many chat plan cards hold accepted rows that were not applied. */
  cardPlans?(): number;
  /** Stores what the open editors still hold back (a note typed within its pause), so the count sees it. */
  storePending?(): void;
}

/** A run that is under way or finished has taken the accepted rows: only plans that never ran count. */
const RAN = new Set(["queued", "running", "completed", "rolledBack", "failed", "timedOut"]);

export function unsavedWorkOf({ notes, plans, phaseOf, cardPlans }: UnsavedWorkSources): UnsavedWork {
  const noteCount = notes.getSnapshot().tabs.filter((tab) => (notes.loadPayload(tab.id)?.content ?? "").trim() !== "").length;
  const planCount = plans.getSnapshot().tabs.filter((tab) => {
    const payload = plans.loadPayload(tab.id);
    if (payload === undefined) return false;
    const phase = phaseOf(payload.toolCallId || tab.id);
    if (phase !== undefined && RAN.has(phase)) return false;
    const drafted = payload.draftReview?.statusByOperationId;
    if (drafted !== undefined) return Object.values(drafted).includes("accepted");
    return (payload.initialReview?.acceptedOperations.length ?? 0) > 0;
  }).length;
  return { notes: noteCount, plans: planCount + (cardPlans?.() ?? 0) };
}

export const hasUnsavedWork = (work: UnsavedWork) => work.notes > 0 || work.plans > 0;
