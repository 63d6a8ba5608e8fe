// Cards the chat shows in place of plain content: per tool name for tool calls (proposals, the stop
// card), per fence language for blocks in the model's text (e-mail drafts, appointments). Each card's
// module registers itself; until then the chat shows the plain form.

import type { ComponentType } from "react";


export type ToolCallState = "completed" | "error" | "input-complete";

/** What a card hands back to the chat: its tool call, its tool and the data of the interaction. */
export type ToolInteraction = (toolCallId: string | undefined, toolName: string, data: unknown) => void;

export interface ToolCardProps {
  toolCallId: string;
  name: string;
  input: Record<string, unknown>;
  output: unknown;
  state: ToolCallState;
  /** The chat is streaming a reply. */
  isStreaming: boolean;
  /** The call's arguments are still arriving. */
  inputStreaming: boolean;
  onInteraction: ToolInteraction;
}

export interface FenceCardProps {
  /** The block's text, without its fences. */
  content: string;
  /** False while the block's closing fence has not arrived; whole when not said. */
  complete?: boolean;
}

const toolCards = new Map<string, ComponentType<ToolCardProps>>();
const fenceCards = new Map<string, ComponentType<FenceCardProps>>();

export function registerToolCard(toolName: string, card: ComponentType<ToolCardProps>): void {
  toolCards.set(toolName, card);
}

export function registerFenceCard(language: string, card: ComponentType<FenceCardProps>): void {
  fenceCards.set(language, card);
}

export function toolCardFor(toolName: string): ComponentType<ToolCardProps> | undefined {
  return toolCards.get(toolName);
}

export function fenceCardFor(language: string): ComponentType<FenceCardProps> | undefined {
  return fenceCards.get(language);
}

/** Tools whose arguments carry a list of operations: their card waits for the first one. */
export const OPERATION_TOOLS: ReadonlySet<string> = new Set(["organize_files", "edit_pdf"]);
