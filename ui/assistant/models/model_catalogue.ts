// Descriptors of the provider models the page knows, as the run loop and the proxy client need them.

import type { AgentModel } from "../messages";

export const ANTHROPIC_MESSAGES_API = "anthropic-messages";

const KNOWN_OUTPUT_LIMITS: Readonly<Record<string, number>> = {
  "claude-sonnet-4-6": 64_000,
  "claude-opus-4-7": 128_000,
};

/**
 * The descriptor of a provider model. A model the page has no entry for still works: its output limit
 * comes from the registry row, so an operator can add a model without a new build.
 */
export function catalogueModel(
  provider: string,
  modelId: string,
  contextWindow: number,
  registryMaxOutputTokens?: number,
): AgentModel {
  const maxTokens = KNOWN_OUTPUT_LIMITS[modelId] ?? registryMaxOutputTokens;
  return {
    id: modelId,
    api: ANTHROPIC_MESSAGES_API,
    provider,
    contextWindow,
    ...(maxTokens !== undefined ? { maxTokens } : {}),
  };
}
