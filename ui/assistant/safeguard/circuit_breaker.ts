// The run safeguard: watches one conversation's run and stops it when it takes more turns, costs more or
// repeats the same tool call more often than the organisation allows.

import type { AgentEvent } from "../loop/agent_events";
import { toolCallsOf, type AssistantMessage } from "../messages";

export interface AgentPromptCaps {
  maxTurns: number;
  maxCostMicrodollars: number;
  maxRepeatedToolCalls: number;
}

export type TripReason = "turn_cap" | "cost_cap" | "repetition_cap";

export interface CircuitBreakerTrip {
  reason: TripReason;
  turnsUsed: number;
  maxTurns: number;
  costUsedUsd: number;
  maxCostUsd: number;
  repeatedToolName?: string;
}

export interface TokenPrices {
  input: number;
  output: number;
  cacheRead: number;
  cacheWrite: number;
}

export interface CircuitBreakerOptions {
  /** 1 for a normal run, 2 for a run that "Continue anyway" started. */
  multiplier(): number;
  /** US dollars per million tokens of the model the run uses now. */
  prices(): TokenPrices;
  /** Lower-case hexadecimal SHA-256 of a text's UTF-8 bytes. */
  sha256Hex?(text: string): Promise<string>;
}

export const FINGERPRINTS_KEPT = 50;
const DIGEST_HEX_DIGITS = 16;

export async function webCryptoSha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** A tool call's identity for the repetition count: its name and the digest of its arguments as received. */
export async function toolCallFingerprint(
  name: string,
  args: unknown,
  sha256Hex: (text: string) => Promise<string> = webCryptoSha256Hex,
): Promise<string> {
  const json = args === undefined ? "null" : (JSON.stringify(args) ?? "null");
  return `${name}:${(await sha256Hex(json)).slice(0, DIGEST_HEX_DIGITS)}`;
}

/** Micro-dollars of one model answer: its token counts at the model's prices, to the nearest integer. */
export function turnCostMicrodollars(message: Pick<AssistantMessage, "usage"> | undefined, prices: TokenPrices): number {
  const usage = message?.usage;
  if (usage === undefined || usage === null) return 0;
  const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
  return Math.round(
    count(usage.input) * prices.input + count(usage.output) * prices.output + count(usage.cacheRead) * prices.cacheRead + count(usage.cacheWrite) * prices.cacheWrite,
  );
}

export function effectiveCaps(caps: AgentPromptCaps, multiplier: number): AgentPromptCaps {
  return {
    maxTurns: Math.ceil(caps.maxTurns * multiplier),
    maxCostMicrodollars: Math.ceil(caps.maxCostMicrodollars * multiplier),
    maxRepeatedToolCalls: caps.maxRepeatedToolCalls,
  };
}

export class AgentCircuitBreaker {
  private turns = 0;
  private costMicrodollars = 0;
  private fingerprints: { name: string; fingerprint: string }[] = [];
  private tripped = false;

  constructor(
    private readonly caps: AgentPromptCaps,
    private readonly options: CircuitBreakerOptions,
  ) {}

  get hasTripped(): boolean {
    return this.tripped;
  }

  effectiveCaps(): AgentPromptCaps {
    return effectiveCaps(this.caps, this.options.multiplier());
  }

  reset(): void {
    this.turns = 0;
    this.costMicrodollars = 0;
    this.fingerprints = [];
    this.tripped = false;
  }

  /** Counts one event of the run; answers the trip when this event stops it. */
  async onEvent(event: AgentEvent): Promise<CircuitBreakerTrip | undefined> {
    if (this.tripped) return undefined;
    const caps = this.effectiveCaps();
    if (event.type === "turn_start") {
      this.turns += 1;
      if (this.turns > caps.maxTurns) return this.trip("turn_cap", this.turns - 1, caps);
      return undefined;
    }
    if (event.type !== "turn_end") return undefined;

    const message = event.message;
    const calls = message?.role === "assistant" && Array.isArray(message.content) ? toolCallsOf(message) : [];
    for (const call of calls) {
      if (typeof call.name !== "string" || call.name === "") continue;
      this.fingerprints.push({ name: call.name, fingerprint: await toolCallFingerprint(call.name, call.arguments, this.options.sha256Hex) });
    }
    if (this.tripped) return undefined;
    this.fingerprints = this.fingerprints.slice(-FINGERPRINTS_KEPT);
    const last = this.fingerprints[this.fingerprints.length - 1];
    if (last !== undefined) {
      let run = 0;
      for (let i = this.fingerprints.length - 1; i >= 0 && this.fingerprints[i]!.fingerprint === last.fingerprint; i -= 1) run += 1;
      if (run > caps.maxRepeatedToolCalls) return this.trip("repetition_cap", this.turns, caps, last.name);
    }

    this.costMicrodollars += turnCostMicrodollars(message, this.options.prices());
    if (this.costMicrodollars >= caps.maxCostMicrodollars) return this.trip("cost_cap", this.turns, caps);
    return undefined;
  }

  private trip(reason: TripReason, turnsUsed: number, caps: AgentPromptCaps, repeatedToolName?: string): CircuitBreakerTrip {
    this.tripped = true;
    return {
      reason,
      turnsUsed,
      maxTurns: caps.maxTurns,
      costUsedUsd: this.costMicrodollars / 1e6,
      maxCostUsd: caps.maxCostMicrodollars / 1e6,
      ...(repeatedToolName !== undefined ? { repeatedToolName } : {}),
    };
  }
}
