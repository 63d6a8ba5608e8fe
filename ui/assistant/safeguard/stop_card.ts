// The stop card: the pair of page-made messages a tripped safeguard leaves in the conversation.

import { pageAssistantMessage, textBlock, type AgentMessage, type ModelIdentity } from "../messages";
import { STOP_CARD_TOOL } from "../chat/context_meter";
import type { CircuitBreakerTrip } from "./circuit_breaker";

export { STOP_CARD_TOOL };

export function stopCardMessages(
  trip: CircuitBreakerTrip,
  agentPromptId: string,
  model: ModelIdentity,
  newId: () => string = () => crypto.randomUUID(),
  now: number = Date.now(),
): AgentMessage[] {
  const id = newId();
  const call = pageAssistantMessage(model, [{ type: "toolCall", id, name: STOP_CARD_TOOL, arguments: { ...trip, agentPromptId } }], "stop");
  call.timestamp = now;
  return [
    call,
    { role: "toolResult", toolCallId: id, toolName: STOP_CARD_TOOL, content: [textBlock("{}")], details: {}, isError: false, timestamp: now + 1 },
  ];
}
