// Compaction before a prompt: when the conversation no longer fits the model's window with room for
// the next turn, its older part is replaced by a checkpoint the model writes, and the newest part is
// kept word for word. Every failure leaves the history as it was and lets the prompt go on.

import { estimateContextTokens } from "../chat/context_meter";
import type { AgentState } from "../loop/agent";
import type { AgentMessage, AgentModel, CompactionSummaryMessage } from "../messages";
import { planCompaction, type CompactionPlan } from "./cut_point";
import { tokensBefore } from "./estimate";
import { buildHistoryEntries } from "./history_entries";
import { COMPACTION_SETTINGS, TRIGGER_RESERVE_TOKENS } from "./settings";
import { checkpointText } from "./summary_prompt";
import { requestSummary, type SummaryServices } from "./summary_request";

export interface CompactionServices extends SummaryServices {
  /** Closes an agent prompt at the backend; never fails. */
  closeAgentPrompt(promptId: string, context: string): Promise<void>;
  newId?: () => string;
  now?: () => Date;
}

export interface CompactionRequest {
  agent: { readonly state: Pick<AgentState, "messages" | "isStreaming"> & { messages: AgentMessage[] } };
  systemPrompt: string;
  model: AgentModel;
  orgId: string | null;
  conversationId: string;
  contextWindow: number;
  /** Set for a "Continue anyway" request, which never compacts. */
  skip: boolean;
}

/** Whether the history with its system prompt leaves less than the reserve of the window. */
export function needsCompaction(systemPrompt: string, messages: readonly AgentMessage[], contextWindow: number): boolean {
  return estimateContextTokens(systemPrompt, messages, []) > contextWindow - TRIGGER_RESERVE_TOKENS;
}

interface Prepared {
  plan: CompactionPlan;
  tokensBefore: number;
}

function prepare(messages: readonly AgentMessage[], newId: () => string, now: Date): Prepared | undefined {
  const plan = planCompaction(buildHistoryEntries(messages, newId, now));
  return plan === undefined ? undefined : { plan, tokensBefore: tokensBefore(plan.visible) };
}

/** Answers true when the stored history was replaced. */
export async function compactIfNeeded(request: CompactionRequest, services: CompactionServices): Promise<boolean> {
  const { agent, model, conversationId } = request;
  const orgId = request.orgId;
  if (!COMPACTION_SETTINGS.enabled || request.skip || orgId === null || agent.state.isStreaming) return false;
  const history = agent.state.messages;
  if (history.length === 0 || !needsCompaction(request.systemPrompt, history, request.contextWindow)) return false;

  const newId = services.newId ?? (() => crypto.randomUUID());
  const now = services.now ?? (() => new Date());
  let prepared: Prepared | undefined;
  try {
    prepared = prepare(history, newId, now());
  } catch (error) {
    services.report(error, "compact-context-prepare", { conversationId });
    return false;
  }
  if (prepared === undefined) return false;
  const { plan } = prepared;

  const promptId = newId();
  const ask = (id: string, messages: readonly AgentMessage[], previousSummary: string | undefined) =>
    requestSummary({ model, orgId, conversationId, promptId: id, messages, previousSummary }, services);
  const main = await ask(promptId, plan.main, plan.previousSummary);
  if (main === undefined) return false;
  let turnPrefix: string | undefined;
  if (plan.turnPrefix.length > 0) {
    await services.closeAgentPrompt(promptId, "after split-turn main compaction summary");
    turnPrefix = await ask(newId(), plan.turnPrefix, undefined);
    if (turnPrefix === undefined) return false;
  }

  // The history is the one the plan was made from unless something changed it meanwhile.
  const current = agent.state.messages;
  const keptAt = current.indexOf(plan.firstKept);
  if (keptAt < 0) return false;
  const summary: CompactionSummaryMessage = {
    role: "compactionSummary",
    summary: checkpointText(main, turnPrefix),
    tokensBefore: prepared.tokensBefore,
    timestamp: now().getTime(),
  };
  agent.state.messages = [summary, ...current.slice(keptAt)];
  return true;
}
