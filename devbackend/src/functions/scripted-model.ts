/**
 * The model behind the proxy in tests and the demo: answers come from queued scripts, one per request,
 * first from the request's conversation queue, then from the shared queue "*".
 */
export interface ModelScript {
  /** Events sent one per `data:` line, in order. */
  events?: unknown[];
  /** Shorthand: a text turn ending with "done"/"stop". */
  text?: string;
  /** Shorthand: a tool turn (after `text`, if any) ending with "done"/"toolUse". */
  toolCalls?: { id?: string; name: string; arguments: unknown }[];
  /** Shorthand: an error event with this message. */
  errorMessage?: string;
  /** Answer with this HTTP status and `body` (JSON) instead of a stream. */
  status?: number;
  body?: unknown;
  /** Raw body chunks written as given (for split-line and split-character tests). */
  chunks?: string[];
  /** Keep the stream open after the events, never ending it. */
  hang?: boolean;
  /** Leave out the final done/error event of the shorthands. */
  omitFinal?: boolean;
  /** Pause before each event or chunk, in ms. */
  delayMs?: number;
}

export interface ProxyRequestRecord {
  seq: number;
  conversationId: string | null;
  orgId: string | null;
  headers: Record<string, string>;
  body: unknown;
  /** Who answered: a queued script, the real provider, the demo model, or nobody (test mode). */
  answered: 'script' | 'provider' | 'demo' | 'unexpected' | 'refused';
}

export const USAGE = {
  input: 10,
  output: 5,
  cacheRead: 0,
  cacheWrite: 0,
  totalTokens: 15,
  cost: { input: 0.00003, output: 0.000075, cacheRead: 0, cacheWrite: 0, total: 0.000105 },
};

export class ScriptedModel {
  private readonly queues = new Map<string, ModelScript[]>();
  private seq = 0;
  readonly requests: ProxyRequestRecord[] = [];
  /** Refuse a history that a provider would refuse (DEVBACKEND_MODEL_STRICT=1, or the control API). */
  strict = false;
  /** Let the demo model answer what no script answers, in test mode too (a window test of the demo). */
  demo = false;
  /** Conversations held to the same rule while the rest is not, so that tests sharing a backend keep apart. */
  readonly strictConversations = new Set<string>();

  isStrict(conversationId: string | null): boolean {
    return this.strict || (conversationId !== null && this.strictConversations.has(conversationId));
  }

  enqueue(conversationId: string, scripts: ModelScript[]): number {
    const q = this.queues.get(conversationId) ?? [];
    q.push(...scripts);
    this.queues.set(conversationId, q);
    return q.length;
  }

  take(conversationId: string | null): ModelScript | null {
    for (const key of conversationId ? [conversationId, '*'] : ['*']) {
      const q = this.queues.get(key);
      if (q && q.length) return q.shift()!;
    }
    return null;
  }

  record(r: Omit<ProxyRequestRecord, 'seq'>): ProxyRequestRecord {
    const entry = { seq: ++this.seq, ...r };
    this.requests.push(entry);
    return entry;
  }

  pending(): Record<string, number> {
    return Object.fromEntries([...this.queues].map(([k, v]) => [k, v.length]));
  }

  reset(): void {
    this.demo = false;
    this.queues.clear();
    this.requests.length = 0;
  }
}

/** The event list a script stands for. */
export function scriptEvents(s: ModelScript): unknown[] {
  if (s.events) return s.events;
  const events: unknown[] = [{ type: 'start' }];
  let index = 0;
  if (s.text !== undefined) {
    events.push({ type: 'text_start', contentIndex: index });
    if (s.text !== '') events.push({ type: 'text_delta', contentIndex: index, delta: s.text });
    events.push({ type: 'text_end', contentIndex: index });
    index++;
  }
  for (const [i, call] of (s.toolCalls ?? []).entries()) {
    const args = typeof call.arguments === 'string' ? call.arguments : JSON.stringify(call.arguments ?? {});
    events.push({ type: 'toolcall_start', contentIndex: index, id: call.id ?? `toolu_${i + 1}`, toolName: call.name });
    events.push({ type: 'toolcall_delta', contentIndex: index, delta: args });
    events.push({ type: 'toolcall_end', contentIndex: index });
    index++;
  }
  if (!s.omitFinal) {
    if (s.errorMessage !== undefined)
      events.push({ type: 'error', reason: 'error', errorMessage: s.errorMessage, usage: USAGE });
    else events.push({ type: 'done', reason: s.toolCalls?.length ? 'toolUse' : 'stop', usage: USAGE });
  }
  return events;
}
