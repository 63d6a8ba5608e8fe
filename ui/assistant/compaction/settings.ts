// How much of a conversation compaction keeps and when it starts.

export const COMPACTION_SETTINGS = {
  enabled: true,
  reserveTokens: 16_384,
  keepRecentTokens: 20_000,
} as const;

/** The trigger leaves at least this much of the window for the next turn. */
export const TRIGGER_RESERVE_TOKENS = Math.max(COMPACTION_SETTINGS.reserveTokens, 24_000);

/** The summary's output limit when the model declares none. */
export const SUMMARY_TOKENS_WITHOUT_MODEL_LIMIT = 8_192;

/** The output limit of a summary request: 80 % of the reserve, lowered to the model's own limit. */
export function summaryOutputLimit(modelMaxTokens: number | undefined): number {
  if (modelMaxTokens === undefined) return SUMMARY_TOKENS_WITHOUT_MODEL_LIMIT;
  return Math.min(Math.floor(0.8 * COMPACTION_SETTINGS.reserveTokens), modelMaxTokens);
}

/** The window of the default models, for a model descriptor that names none. */
export const DEFAULT_CONTEXT_WINDOW = 1_000_000;
