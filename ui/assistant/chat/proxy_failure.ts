// Reading a failed run's error text: its code and which notice it calls for.

import { errorCodeOf } from "../proxy/proxy_error";

export const AGENT_PROMPT_CONCURRENT = "AGENT_PROMPT_CONCURRENT";
export const AGENT_PROMPT_BUDGET_EXCEEDED = "AGENT_PROMPT_BUDGET_EXCEEDED";
/**
 * The code of a failed run's text. A "Proxy error: " text holds its JSON after the prefix, which the
 * outermost-braces rule of the proxy client already finds.
 */
export const failureCodeOf = errorCodeOf;

export type RunFailureKind = "budget" | "concurrent" | "failure";

export function runFailureKind(message: string, code: string | undefined): RunFailureKind {
  if (message.includes(AGENT_PROMPT_BUDGET_EXCEEDED)) return "budget";
  if (code === AGENT_PROMPT_CONCURRENT || message.includes(AGENT_PROMPT_CONCURRENT)) return "concurrent";
  return "failure";
}

/** Whether a thrown failure is one the server answers on purpose, never a crash to report. */
export function isAgentPromptRefusal(error: unknown): boolean {
  const text = error instanceof Error ? `${error.message} ${(error as { code?: unknown }).code ?? ""}` : String(error);
  return text.includes(AGENT_PROMPT_CONCURRENT) || text.includes(AGENT_PROMPT_BUDGET_EXCEEDED);
}
