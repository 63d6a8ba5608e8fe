// The card a stopped run leaves: why the assistant paused, and "Continue anyway".

import { useScopedTranslator } from "../../core/languages";
import { registerToolCard, type ToolCardProps } from "../cards/registry";
import { STOP_CARD_TOOL } from "./stop_card";
import "./stop_card.css";

const money = (value: unknown) => `$${(typeof value === "number" && Number.isFinite(value) ? value : 0).toFixed(2)}`;
const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function StopCard({ toolCallId, input, isStreaming, onInteraction }: ToolCardProps) {
  const t = useScopedTranslator("agentCircuitBreaker");
  const reason = typeof input["reason"] === "string" ? input["reason"] : "turn_cap";
  const name = typeof input["repeatedToolName"] === "string" && input["repeatedToolName"] !== "" ? input["repeatedToolName"] : "—";
  const [title, text] =
    reason === "repetition_cap"
      ? [t("stuckTitle"), t("repetitionText", { repeatedToolName: name })]
      : reason === "cost_cap"
        ? [t("workingTitle"), t("costCapText", { costUsedUsd: money(input["costUsedUsd"]), maxCostUsd: money(input["maxCostUsd"]) })]
        : [t("workingTitle"), t("turnCapText", { turnsUsed: count(input["turnsUsed"]), maxTurns: count(input["maxTurns"]) })];
  return (
    <section className="stop-card" data-tool-card={STOP_CARD_TOOL} data-reason={reason} role="status">
      <strong>{title}</strong>
      <p>{text}</p>
      <div>
        <button type="button" className="primary" disabled={isStreaming} onClick={() => onInteraction(toolCallId, STOP_CARD_TOOL, { action: "continue" })}>
          {t("continueAnyway")}
        </button>
      </div>
    </section>
  );
}

registerToolCard(STOP_CARD_TOOL, StopCard);
