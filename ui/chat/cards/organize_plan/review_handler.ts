// What a review reported on a plan card does: hand the plan to Organize Files, start the accepted
// operations, or just remember the review.

import type { AgentMessage } from "../../../assistant/messages";
import { toStoredFileBank } from "../../../file-bank/queries";
import type { FileBankState } from "../../../file-bank/state";
import {
  buildExecutionRequest,
  executionDelimiter,
  reviewItemsOf,
  skippedToastKey,
  type OrganizeExecutionStore,
  type OrganizePlanPayload,
  type ReviewItem,
  type SkippedToastKey,
  type UserReview,
} from "../../../organize/execution";
import { DEFAULT_NAMING_SETTINGS, extractNamingIntent, selectSegmentsByIntent, type NamingSettings } from "../../../domain/naming";
import { pathSafeNamingSettings } from "../../../organize/plan";
import type { Proposal } from "./card_model";
import { renameBlocked } from "./left_out";

export interface ReviewHandlerDependencies {
  store: OrganizeExecutionStore;
  conversationId: string;
  messages(): readonly AgentMessage[];
  fileBankState(): FileBankState | undefined;
  /** The organisation's naming settings (the defaults when it has none). */
  namingSettings(): Promise<NamingSettings | undefined>;
  grantToken(): string | undefined;
  warn(key: SkippedToastKey | "draftInOrganizeFiles"): void;
  /** The plan has unsaved review work in Organize Files. */
  hasDraft(toolCallId: string): boolean;
  openOrganizeFiles(payload: OrganizePlanPayload): void;
}

/** The text of the user messages before the assistant message that holds this tool call. */
function precedingUserText(messages: readonly AgentMessage[], toolCallId: string): string {
  const at = messages.findIndex(
    (m) => m.role === "assistant" && m.content.some((block) => block.type === "toolCall" && block.id === toolCallId),
  );
  const before = at < 0 ? messages : messages.slice(0, at);
  return before
    .flatMap((m) => {
      if (m.role !== "user") return [];
      if (typeof m.content === "string") return [m.content];
      return m.content.flatMap((block) => (block.type === "text" ? [block.text] : []));
    })
    .join("\n");
}

/** Naming intents remembered per tool call for the life of the page. */
const namingIntents = new Map<string, string[]>();

export function namingIntentOf(toolCallId: string): readonly string[] | undefined {
  return namingIntents.get(toolCallId);
}

export async function handleOrganizeReview(toolCallId: string, review: UserReview, proposal: Proposal | undefined, deps: ReviewHandlerDependencies): Promise<void> {
  if (review.action === "manual_takeover") {
    if (proposal === undefined) return;
    const pickedRoot = (proposal.pickedRoot ?? "").replace(/[/\\]+$/, "");
    const intent = extractNamingIntent(precedingUserText(deps.messages(), toolCallId));
    let operations = proposal.operations;
    if (intent.length > 0) {
      namingIntents.set(toolCallId, intent);
      operations = operations.map((op) =>
        op.nameBreakdown !== undefined ? { ...op, nameBreakdown: selectSegmentsByIntent(op.nameBreakdown, intent, op.metadataType) } : op,
      );
    }
    const state = deps.fileBankState();
    deps.store.setManualTakeoverActive(toolCallId, true);
    deps.openOrganizeFiles({
      input: { operations: [...operations], pickedRoot },
      pickedRoot,
      toolCallId,
      grantConversationId: deps.conversationId,
      ...(state !== undefined ? { fileBankState: toStoredFileBank(state) } : {}),
      initialReview: { acceptedOperations: [...review.acceptedOperations], dismissedOperations: [...review.dismissedOperations] },
      ...(intent.length > 0 ? { namingFieldSubset: intent } : {}),
    });
    return;
  }

  const pickedRoot = proposal?.pickedRoot?.replace(/[/\\]+$/, "");
  if ((review.action === "apply" || review.action === "partial") && review.acceptedOperations.length > 0 && pickedRoot) {
    if (deps.hasDraft(toolCallId)) {
      deps.warn("draftInOrganizeFiles");
      return;
    }
    if (proposal === undefined) {
      deps.store.setUserReview(toolCallId, review);
      return;
    }
    const items: ReviewItem[] = reviewItemsOf(proposal.operations, toolCallId, { acceptedOperations: review.acceptedOperations, dismissedOperations: [] });
    const settings = pathSafeNamingSettings((await deps.namingSettings()) ?? DEFAULT_NAMING_SETTINGS);
    const build = buildExecutionRequest(items, pickedRoot, {
      isBlocked: (item) => item.operationType === "rename" && renameBlocked(proposal.operations[items.indexOf(item)], settings),
    });
    const warning = skippedToastKey(build);
    if (warning !== undefined && build.operations.length === 0) {
      deps.warn(warning);
      return;
    }
    deps.store.setUserReview(toolCallId, review);
    if (build.operations.length > 0) {
      void deps.store.startExecution(toolCallId, build.operations, pickedRoot, executionDelimiter(settings.delimiter), deps.grantToken() ?? "");
    }
    if (warning !== undefined) deps.warn(warning);
    return;
  }
  deps.store.setUserReview(toolCallId, review);
}
