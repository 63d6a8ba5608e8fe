import { describe, expect, it } from "vitest";

import { assistant, callingTool, toolResult, user } from "../../test-support/history_fixtures";
import { summaryOutputLimit } from "./settings";
import { checkpointText, serializeConversation, summaryUserText, WORKSPACE_NOTE } from "./summary_prompt";

describe("the conversation as the summariser reads it", () => {
  it("writes each part as a paragraph, tool calls with their arguments and long results cut at 2,000 characters", () => {
    const call = callingTool("t1", "read_file_content", { fileId: "f1", offset: 2 }, "Reading it.");
    call.content.unshift({ type: "thinking", thinking: "The W-2 first." }, { type: "thinking", thinking: "Then the 1099." });
    call.content.push({ type: "toolCall", id: "t2", name: "search_files", arguments: { path: "Clients/Reyes" } });
    const text = serializeConversation([
      user("Which forms are here?"),
      user(""),
      call,
      toolResult("t1", "read_file_content", "r".repeat(2_500)),
      assistant("Two forms."),
    ]);
    expect(text).toBe(
      [
        "[User]: Which forms are here?",
        "[Assistant thinking]: The W-2 first.\nThen the 1099.",
        "[Assistant]: Reading it.",
        '[Assistant tool calls]: read_file_content(fileId="f1", offset=2); search_files(path="Clients/Reyes")',
        `[Tool result]: ${"r".repeat(2_000)}\n\n[... 500 more characters truncated]`,
        "[Assistant]: Two forms.",
      ].join("\n\n"),
    );
  });

  it("marks an argument that cannot be written as JSON", () => {
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    expect(serializeConversation([callingTool("t", "edit_pdf", { operations: circular, n: 1n as unknown })])).toBe(
      "[Assistant tool calls]: edit_pdf(operations=[unserializable], n=[unserializable])",
    );
  });

  it("asks for the checkpoint in the fixed format, with the previous checkpoint when there is one", () => {
    const expected = `<conversation>
[User]: Rename the Reyes PDFs
</conversation>

<previous-summary>
## Goal
File 2024 return
</previous-summary>

The messages above are a conversation to summarize. Create a structured context checkpoint summary that another LLM will use to continue the work.

Use this EXACT format:

## Goal
[What is the user trying to accomplish? Can be multiple items if the session covers different tasks.]

## Constraints & Preferences
- [Any constraints, preferences, or requirements mentioned by user]
- [Or "(none)" if none were mentioned]

## Progress
### Done
- [x] [Completed tasks/changes]

### In Progress
- [ ] [Current work]

### Blocked
- [Issues preventing progress, if any]

## Key Decisions
- **[Decision]**: [Brief rationale]

## Next Steps
1. [Ordered list of what should happen next]

## Critical Context
- [Any data, examples, or references needed to continue]
- [Or "(none)" if not applicable]

Keep each section concise. Preserve exact file paths and error messages.`;
    expect(summaryUserText([user("Rename the Reyes PDFs")], "## Goal\nFile 2024 return")).toBe(expected);
    expect(summaryUserText([user("Rename the Reyes PDFs")], undefined)).toBe(
      expected.replace("<previous-summary>\n## Goal\nFile 2024 return\n</previous-summary>\n\n", ""),
    );
  });

  it("joins a split turn's two summaries under the turn heading and ends with the workspace note", () => {
    expect(checkpointText("MAIN", undefined)).toBe(`MAIN\n\n${WORKSPACE_NOTE}`);
    expect(checkpointText("MAIN", "PREFIX")).toBe(`MAIN\n\n---\n\n**Turn Context (split turn):**\n\nPREFIX\n\n${WORKSPACE_NOTE}`);
  });

  it.each([
    [64_000, 13_107],
    [4_000, 4_000],
    [undefined, 8_192],
  ])("limits the summary of a model with maxTokens %s to %s tokens", (maxTokens, limit) => {
    expect(summaryOutputLimit(maxTokens)).toBe(limit);
  });
});
