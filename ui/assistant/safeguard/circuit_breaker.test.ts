import { createHash } from "node:crypto";

import { describe, expect, it } from "vitest";

import { createBackendClient } from "../../core/backend/client";
import { memoryStorage, standInBackend } from "../../test-support/stand_in_backend";
import type { AgentEvent } from "../loop/agent_events";
import { zeroUsage, type AssistantMessage, type ToolCall, type Usage } from "../messages";
import {
  AgentCircuitBreaker,
  FINGERPRINTS_KEPT,
  toolCallFingerprint,
  turnCostMicrodollars,
  webCryptoSha256Hex,
  type AgentPromptCaps,
} from "./circuit_breaker";
import { stopCardMessages } from "./stop_card";
import { capsOfAnswer, loadTierCaps } from "./tier_caps";

const SONNET = { input: 3, output: 15, cacheRead: 0.3, cacheWrite: 3.75 };

function assistant(calls: Array<[string, Record<string, unknown>]>, usage: Partial<Usage> = {}): AssistantMessage {
  return {
    role: "assistant",
    content: calls.map(([name, args], i): ToolCall => ({ type: "toolCall", id: `t${i}`, name, arguments: args })),
    api: "anthropic-messages",
    provider: "anthropic",
    model: "claude-sonnet-4-6",
    usage: { ...zeroUsage(), ...usage },
    stopReason: calls.length > 0 ? "toolUse" : "stop",
    timestamp: 0,
  };
}

const turnStart: AgentEvent = { type: "turn_start" };
const turnEnd = (message: AssistantMessage): AgentEvent => ({ type: "turn_end", message, toolResults: [] });

function breaker(caps: Partial<AgentPromptCaps>, multiplier = { value: 1 }) {
  return new AgentCircuitBreaker(
    { maxTurns: 100, maxCostMicrodollars: 1e12, maxRepeatedToolCalls: 100, ...caps },
    { multiplier: () => multiplier.value, prices: () => SONNET },
  );
}

/** Runs turns (each a start and an end with the given message) until one trips; answers the trip and the turn. */
async function runTurns(b: AgentCircuitBreaker, messages: AssistantMessage[]) {
  for (const [i, message] of messages.entries()) {
    const atStart = await b.onEvent(turnStart);
    if (atStart !== undefined) return { trip: atStart, turn: i + 1, at: "start" };
    const atEnd = await b.onEvent(turnEnd(message));
    if (atEnd !== undefined) return { trip: atEnd, turn: i + 1, at: "end" };
  }
  return undefined;
}

const read = (fileId: string) => assistant([["read_file_content", { fileId }]]);

describe("the run safeguard", () => {
  it("with 3 turns allowed, trips at the fourth turn start saying 3 of 3; a continued run may take 6", async () => {
    const multiplier = { value: 1 };
    const b = breaker({ maxTurns: 3 }, multiplier);
    const stopped = await runTurns(b, [read("a"), read("b"), read("c"), read("d")]);
    expect(stopped).toEqual({ trip: { reason: "turn_cap", turnsUsed: 3, maxTurns: 3, costUsedUsd: 0, maxCostUsd: 1e6 }, turn: 4, at: "start" });
    // Once tripped, the rest of the run is ignored.
    expect(await b.onEvent(turnStart)).toBeUndefined();

    multiplier.value = 2;
    b.reset();
    const continued = await runTurns(b, ["a", "b", "c", "d", "e", "f", "g"].map(read));
    expect(continued).toMatchObject({ trip: { reason: "turn_cap", turnsUsed: 6, maxTurns: 6 }, turn: 7 });
  });

  it.each<{ name: string; turns: AssistantMessage[]; trip: { turn: number; repeatedToolName: string } | undefined }>([
    {
      name: "three identical reads trip on the turn of the third",
      turns: [read("F1"), read("F1"), read("F1"), read("F1")],
      trip: { turn: 3, repeatedToolName: "read_file_content" },
    },
    { name: "the same tool with other arguments does not", turns: [read("F1"), read("F2"), read("F1"), read("F2")], trip: undefined },
    {
      name: "three identical calls in one turn trip at its end",
      turns: [assistant([["grep_file_content", { fileId: "F", pattern: "x" }], ["grep_file_content", { fileId: "F", pattern: "x" }], ["grep_file_content", { fileId: "F", pattern: "x" }]])],
      trip: { turn: 1, repeatedToolName: "grep_file_content" },
    },
    {
      name: "arguments with their keys in another order are another call",
      turns: [
        assistant([["grep_file_content", { fileId: "F", pattern: "x" }]]),
        assistant([["grep_file_content", { pattern: "x", fileId: "F" }]]),
        assistant([["grep_file_content", { fileId: "F", pattern: "x" }]]),
      ],
      trip: undefined,
    },
    { name: "a turn without calls leaves the run of repeats as it is", turns: [read("F1"), read("F1"), assistant([]), read("F1")], trip: { turn: 4, repeatedToolName: "read_file_content" } },
    { name: "calls without a name are not counted", turns: [read("F1"), read("F1"), assistant([["", { fileId: "F1" }]])], trip: undefined },
  ])("with 2 repeats allowed: $name", async ({ turns, trip }) => {
    const stopped = await runTurns(breaker({ maxRepeatedToolCalls: 2 }, { value: 2 }), turns);
    if (trip === undefined) expect(stopped).toBeUndefined();
    else expect(stopped).toMatchObject({ trip: { reason: "repetition_cap", repeatedToolName: trip.repeatedToolName, turnsUsed: trip.turn }, turn: trip.turn, at: "end" });
  });

  it("keeps only the last 50 fingerprints: a longer run of repeats counts as 50", async () => {
    const b = breaker({ maxRepeatedToolCalls: FINGERPRINTS_KEPT });
    const many = assistant(Array.from({ length: FINGERPRINTS_KEPT + 10 }, () => ["search_files", { query: "acme" }] as [string, Record<string, unknown>]));
    expect(await runTurns(b, [many])).toBeUndefined();
    expect(await runTurns(b, [read("x")])).toBeUndefined();
  });

  it.each<{ name: string; usage: Partial<Usage> | undefined; micro: number }>([
    { name: "1000 input and 1000 output tokens at 3 and 15 dollars", usage: { input: 1000, output: 1000 }, micro: 18000 },
    { name: "cache reads and writes at their own prices", usage: { cacheRead: 1000, cacheWrite: 1000 }, micro: 4050 },
    { name: "a fraction rounded to the nearest micro-dollar", usage: { input: 1, cacheRead: 1 }, micro: 3 },
    { name: "no usage", usage: undefined, micro: 0 },
  ])("costs $micro µ$ for $name", ({ usage, micro }) => {
    expect(turnCostMicrodollars(usage === undefined ? undefined : { usage: { ...zeroUsage(), ...usage } }, SONNET)).toBe(micro);
  });

  it("trips on cost once the spent cost reaches the cap, with both amounts in dollars; doubled caps round up", async () => {
    const b = breaker({ maxCostMicrodollars: 36000 });
    const turn = assistant([["search_files", {}]], { input: 1000, output: 1000 });
    const stopped = await runTurns(b, [turn, { ...turn, content: [] }, turn]);
    expect(stopped).toEqual({ trip: { reason: "cost_cap", turnsUsed: 2, maxTurns: 100, costUsedUsd: 0.036, maxCostUsd: 0.036 }, turn: 2, at: "end" });
    expect(breaker({ maxTurns: 3, maxCostMicrodollars: 1001, maxRepeatedToolCalls: 4 }, { value: 2.5 }).effectiveCaps()).toEqual({
      maxTurns: 8,
      maxCostMicrodollars: 2503,
      maxRepeatedToolCalls: 4,
    });
  });

  it("takes the name and the first 16 hexadecimal digits of the arguments' SHA-256", async () => {
    const args = { fileId: "F1", offset: 2 };
    const expected = createHash("sha256").update(JSON.stringify(args)).digest("hex").slice(0, 16);
    expect(await toolCallFingerprint("read_file_content", args)).toBe(`read_file_content:${expected}`);
    expect(await toolCallFingerprint("x", undefined)).toBe(`x:${createHash("sha256").update("null").digest("hex").slice(0, 16)}`);
    expect(await webCryptoSha256Hex("€")).toBe(createHash("sha256").update("€", "utf8").digest("hex"));
  });

  it("leaves a stop card of a tool call with the trip and its result one millisecond later", () => {
    const trip = { reason: "repetition_cap" as const, turnsUsed: 3, maxTurns: 40, costUsedUsd: 0, maxCostUsd: 5, repeatedToolName: "read_file_content" };
    const [call, result] = stopCardMessages(trip, "prompt-1", { id: "claude-sonnet-4-6", api: "anthropic-messages", provider: "anthropic" }, () => "card-1", 5000);
    expect(call).toMatchObject({
      role: "assistant",
      model: "claude-sonnet-4-6",
      stopReason: "stop",
      usage: zeroUsage(),
      timestamp: 5000,
      content: [{ type: "toolCall", id: "card-1", name: "_agent_circuit_breaker_stop", arguments: { ...trip, agentPromptId: "prompt-1" } }],
    });
    expect(result).toEqual({
      role: "toolResult",
      toolCallId: "card-1",
      toolName: "_agent_circuit_breaker_stop",
      content: [{ type: "text", text: "{}" }],
      details: {},
      isError: false,
      timestamp: 5001,
    });
  });
});

describe("the organisation's caps", () => {
  it.each<{ name: string; data: unknown; caps: AgentPromptCaps | undefined }>([
    {
      name: "one object",
      data: { found: true, max_turns_per_agent_prompt: 40, max_cost_per_agent_prompt_microdollars: 5000000, max_repeated_tool_calls: 5 },
      caps: { maxTurns: 40, maxCostMicrodollars: 5000000, maxRepeatedToolCalls: 5 },
    },
    {
      name: "a list of one row",
      data: [{ found: true, max_turns_per_agent_prompt: 1, max_cost_per_agent_prompt_microdollars: 2, max_repeated_tool_calls: 3 }],
      caps: { maxTurns: 1, maxCostMicrodollars: 2, maxRepeatedToolCalls: 3 },
    },
    { name: "not found", data: { found: false }, caps: undefined },
    { name: "a text where a number belongs", data: { found: true, max_turns_per_agent_prompt: "40", max_cost_per_agent_prompt_microdollars: 1, max_repeated_tool_calls: 1 }, caps: undefined },
    { name: "nothing", data: null, caps: undefined },
  ])("from $name", ({ data, caps }) => {
    expect(capsOfAnswer(data)).toEqual(caps);
  });

  it("reads the demo organisation's caps from the backend, and none for an organisation the user is not in", async () => {
    const { url, publishableKey, demo } = standInBackend();
    const client = createBackendClient({ url, publishableKey, storage: memoryStorage() });
    try {
      await client.auth.signInWithPassword({ email: demo.email, password: demo.password });
      const warnings: unknown[] = [];
      const log = { warn: (...args: unknown[]) => void warnings.push(args) };
      expect(await loadTierCaps(client, demo.orgId, log)).toEqual({ maxTurns: 40, maxCostMicrodollars: 5000000, maxRepeatedToolCalls: 5 });
      expect(await loadTierCaps(client, "00000000-0000-4000-8000-0000000000ff", log)).toBeUndefined();
      expect(await loadTierCaps(client, "not-a-uuid", log)).toBeUndefined();
      expect(warnings).toHaveLength(1);
    } finally {
      await client.auth.stopAutoRefresh();
    }
  }, 30_000);
});
