import { describe, expect, it } from "vitest";

import type { AgentMessage } from "../messages";
import { planCompaction } from "./cut_point";
import { tokensBefore } from "./estimate";
import { buildHistoryEntries } from "./history_entries";
import { assistant, callingTool, counterIds, sized, summaryMessage, toolResult, user } from "../../test-support/history_fixtures";

function plan(messages: AgentMessage[]) {
  return planCompaction(buildHistoryEntries(messages, counterIds()));
}

describe("the chain of history entries", () => {
  it("links each entry to the one before and a summary to the entry kept after it", () => {
    const messages = [summaryMessage("first checkpoint", 900), user("a"), summaryMessage("last")];
    const entries = buildHistoryEntries(messages, counterIds(), new Date("2026-03-01T10:00:00Z"));
    expect(entries.map((e) => [e.type, e.id, e.parentId])).toEqual([
      ["compaction", "id-1", undefined],
      ["message", "id-2", "id-1"],
      ["compaction", "id-3", "id-2"],
    ]);
    expect(entries[0]).toMatchObject({ summary: "first checkpoint", firstKeptEntryId: "id-2", tokensBefore: 900, fromHook: false });
    expect(entries[2]).toMatchObject({ firstKeptEntryId: "id-3", timestamp: "2026-03-01T10:00:00.000Z" });
  });
});

describe("where a long history is cut", () => {
  const u1 = user(sized(100, "a"));
  const a1 = assistant(sized(100, "b"));
  const u2 = user(sized(100, "c"));
  const bigUser = user(sized(25_000, "d"));
  const a2 = assistant(sized(100, "e"));
  const call = callingTool("t1", "read_file_content", { fileId: "f1" });
  const bigResult = toolResult("t1", "read_file_content", sized(25_000, "f"));
  const a3 = assistant(sized(100, "g"));

  const cases: {
    name: string;
    history: AgentMessage[];
    main?: AgentMessage[];
    turnPrefix?: AgentMessage[];
    firstKept?: AgentMessage;
  }[] = [
    {
      name: "the newest 20,000 tokens begin at a user message: everything before it is summarised",
      history: [u1, a1, bigUser, a2],
      main: [u1, a1],
      turnPrefix: [],
      firstKept: bigUser,
    },
    {
      name: "they begin at a tool result: the cut moves on to the next assistant message and splits that turn",
      history: [u1, a1, u2, call, bigResult, a3],
      main: [u1, a1],
      turnPrefix: [u2, call, bigResult],
      firstKept: a3,
    },
    {
      name: "the whole history is under 20,000 tokens: nothing to summarise",
      history: [u1, a1, u2, a2],
    },
    {
      name: "no user or assistant message follows where the sum was reached: nothing to summarise",
      history: [u1, call, bigResult],
    },
    {
      name: "the split turn is the first turn: the main part is empty, so nothing happens",
      history: [u1, assistant(sized(25_000)), a2],
    },
    {
      name: "the last entry is a checkpoint already",
      history: [u1, a1, summaryMessage("done")],
    },
  ];

  it.each(cases)("$name", ({ history, main, turnPrefix, firstKept }) => {
    const result = plan(history);
    if (main === undefined) {
      expect(result).toBeUndefined();
      return;
    }
    expect(result).toBeDefined();
    expect(result!.main).toEqual(main);
    expect(result!.turnPrefix).toEqual(turnPrefix);
    expect(result!.firstKept).toBe(firstKept);
    expect(result!.previousSummary).toBeUndefined();
  });

  it("after an earlier checkpoint considers only what came after it, and hands its summary on", () => {
    const earlier = summaryMessage("## Goal\nFile the Reyes return", 950_000);
    const result = plan([earlier, u1, a1, bigUser, a2]);
    expect(result!.previousSummary).toBe("## Goal\nFile the Reyes return");
    expect(result!.main).toEqual([u1, a1]);
    expect(result!.firstKept).toBe(bigUser);
    expect(result!.visible[0]).toBe(earlier);
  });

  it("never cuts at a tool result, so a call and its result stay on the same side", () => {
    // The sum reaches 20,000 at the result; the next cut point is the user message after it.
    const history = [u1, a1, u2, call, toolResult("t1", "read_file_content", sized(20_100)), user("next"), a2];
    const result = plan(history);
    expect(result!.firstKept).toBe(history[5]);
    expect(result!.main).toEqual(history.slice(0, 5));
  });
});

describe("the context size before compaction", () => {
  const usage = (totalTokens: number, input = 0) => ({
    input,
    output: 0,
    cacheRead: 0,
    cacheWrite: 0,
    totalTokens,
    cost: { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, total: 0 },
  });

  it.each([
    {
      name: "the last successful call's count plus the estimates after it",
      history: [user(sized(10)), assistant("ok", { usage: usage(5_000) }), user(sized(30)), assistant(sized(20))],
      expected: 5_000 + 30 + 20,
    },
    {
      name: "a call whose total is 0 counts its parts",
      history: [assistant("", { usage: usage(0, 700) }), toolResult("t", "search_files", sized(5))],
      expected: 705,
    },
    {
      name: "a failed call is passed over",
      history: [assistant("", { usage: usage(1_000) }), assistant("", { usage: usage(9_000), stopReason: "error" }), user(sized(2))],
      expected: 1_000 + 0 + 2,
    },
    {
      name: "without a reported count, every message's estimate",
      history: [user(sized(10)), assistant(sized(7)), summaryMessage(sized(3))],
      expected: 20,
    },
  ])("$name", ({ history, expected }) => {
    expect(tokensBefore(history)).toBe(expected);
  });
});
