// Trace spans of the assistant's work: one per user request, one per model call, one per tool call.

import { setConversationId, startInactiveSpan, withActiveSpan, type Span } from "@sentry/browser";

import type { Usage } from "../messages";

export type SpanAttributes = Record<string, string | number | boolean>;

export interface TraceSpan {
  setAttributes(attributes: SpanAttributes): void;
  setStatus(status: "ok" | "error"): void;
  end(): void;
}

export interface Tracer {
  startSpan(name: string, op: string, attributes: SpanAttributes, parent?: TraceSpan): TraceSpan;
  /** Runs `work` with the span as the active one, so requests made in it carry its trace. */
  withActive<T>(span: TraceSpan, work: () => T): T;
  setConversationId(conversationId: string | null): void;
}

class SentrySpan implements TraceSpan {
  constructor(readonly span: Span) {}
  setAttributes(attributes: SpanAttributes): void {
    this.span.setAttributes(attributes);
  }
  setStatus(status: "ok" | "error"): void {
    this.span.setStatus(status === "ok" ? { code: 1 } : { code: 2, message: "internal_error" });
  }
  end(): void {
    this.span.end();
  }
}

/** Spans of the page's trace client; without a started client they cost nothing and go nowhere. */
export const sentryTracer: Tracer = {
  startSpan(name, op, attributes, parent) {
    const parentSpan = parent instanceof SentrySpan ? parent.span : undefined;
    return new SentrySpan(startInactiveSpan({ name, op, attributes, ...(parentSpan !== undefined ? { parentSpan } : {}) }));
  },
  withActive(span, work) {
    return span instanceof SentrySpan ? withActiveSpan(span.span, work) : work();
  },
  setConversationId(conversationId) {
    setConversationId(conversationId);
  },
};

/** The usage attributes of a model call or a whole request. */
export function usageAttributes(usage: Pick<Usage, "input" | "output" | "cacheRead" | "cacheWrite">): SpanAttributes {
  const input = usage.input + usage.cacheRead + usage.cacheWrite;
  return {
    "gen_ai.usage.input_tokens": input,
    "gen_ai.usage.input_tokens.cached": usage.cacheRead,
    "gen_ai.usage.input_tokens.cache_write": usage.cacheWrite,
    "gen_ai.usage.output_tokens": usage.output,
    "gen_ai.usage.total_tokens": input + usage.output,
  };
}
