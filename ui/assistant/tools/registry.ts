// The assistant's tools by name. Each tool registers a factory; a conversation's tool list is built from
// the factories of its mode, in the fixed order the model is shown them.

import type { FileBankState } from "../../file-bank/state";
import type { AgentTool } from "../messages";
import type { AssistantMode } from "../prompt/modes";

export interface ToolContext {
  conversationId: string;
  mode: AssistantMode;
  /** The conversation's file bank as it is now (tools read it when they run, not when they are made). */
  fileBankState(): FileBankState | undefined;
  /** The organisation's naming delimiter, for tools that name output files. */
  delimiter(): string | undefined;
  /** The active organisation, for tools that read its settings. */
  orgId?(): string | null;
}

export type ToolFactory = (context: ToolContext) => AgentTool;

/** The order of the tool list; `organize_files` only in organise mode. */
export const TOOL_ORDER = ["search_files", "read_file_content", "grep_file_content", "query_sidecar", "edit_pdf", "organize_files"] as const;

export type ToolName = (typeof TOOL_ORDER)[number];

const ORGANIZE_ONLY: ReadonlySet<ToolName> = new Set(["organize_files"]);

export class ToolRegistry {
  private readonly factories = new Map<ToolName, ToolFactory>();

  register(name: ToolName, factory: ToolFactory): void {
    this.factories.set(name, factory);
  }

  has(name: ToolName): boolean {
    return this.factories.has(name);
  }

  toolsFor(context: ToolContext): AgentTool[] {
    const tools: AgentTool[] = [];
    for (const name of TOOL_ORDER) {
      if (ORGANIZE_ONLY.has(name) && context.mode !== "organize") continue;
      const factory = this.factories.get(name);
      if (factory !== undefined) tools.push(factory(context));
    }
    return tools;
  }
}

/** The page's tools; each tool's module registers itself here. */
export const assistantTools = new ToolRegistry();
