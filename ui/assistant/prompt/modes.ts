// The assistant's modes: which prompt and which tools a conversation runs with.

export type AssistantMode = "organize" | "analyze";

export interface AssistantModeInfo {
  id: AssistantMode;
  /** Whether the mode picker lets the user choose it. */
  selectable: boolean;
  /** Whether the organise tool is offered. */
  organizeTool: boolean;
}

/** In the order the mode picker shows them. */
export const ASSISTANT_MODES: readonly AssistantModeInfo[] = [
  { id: "organize", selectable: true, organizeTool: true },
  { id: "analyze", selectable: false, organizeTool: false },
];

export const DEFAULT_ASSISTANT_MODE: AssistantMode = "organize";

export function normalizeMode(value: unknown): AssistantMode {
  return value === "analyze" ? "analyze" : DEFAULT_ASSISTANT_MODE;
}
