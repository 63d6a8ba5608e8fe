// The organisation's caps for one assistant run, from the backend. Anything but a found row with three
// numbers means no caps: the page then leaves the budget to the backend.

import type { AgentPromptCaps } from "./circuit_breaker";

export interface TierCapsBackend {
  rpc(name: "get_tier_caps_for_org", args: { p_org_id: string }): PromiseLike<{ data: unknown; error: unknown }>;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** The caps of an answer: one object, or a list of one row. */
export function capsOfAnswer(data: unknown): AgentPromptCaps | undefined {
  const row = Array.isArray(data) ? data[0] : data;
  if (!isRecord(row) || row["found"] !== true) return undefined;
  const maxTurns = row["max_turns_per_agent_prompt"];
  const maxCost = row["max_cost_per_agent_prompt_microdollars"];
  const maxRepeated = row["max_repeated_tool_calls"];
  if (!isNumber(maxTurns) || !isNumber(maxCost) || !isNumber(maxRepeated)) return undefined;
  return { maxTurns, maxCostMicrodollars: maxCost, maxRepeatedToolCalls: maxRepeated };
}

export async function loadTierCaps(
  backend: TierCapsBackend,
  orgId: string,
  log: Pick<Console, "warn"> = console,
): Promise<AgentPromptCaps | undefined> {
  try {
    const { data, error } = await backend.rpc("get_tier_caps_for_org", { p_org_id: orgId });
    if (error !== null && error !== undefined) {
      log.warn("[useAgent] get_tier_caps_for_org failed", error);
      return undefined;
    }
    return capsOfAnswer(data);
  } catch (error) {
    log.warn("[useAgent] get_tier_caps_for_org failed", error);
    return undefined;
  }
}
