import { textOf, type ProxyContext } from './demo-model.js';

/**
 * The proxy's road to a real model: the request becomes one call of the provider's streaming Messages
 * API, and the provider's stream (message_start, content_block_start/delta/stop, message_delta,
 * message_stop, error) becomes the proxy's own events.
 */

export interface ProviderSettings {
  url: string;
  key: string;
  /** Replaces the model id the page asks for, when set. */
  modelId: string | null;
  /** No byte from the provider for this long ends the call. */
  stallMs: number;
}

export const PROVIDER_VERSION = '2023-06-01';
const DEFAULT_MAX_TOKENS = 8192;

export function messagesEndpoint(url: string): string {
  const base = url.replace(/\/+$/, '');
  return /\/messages$/.test(base) ? base : `${base}/v1/messages`;
}

type Json = Record<string, unknown>;

function userBlocks(content: unknown): Json[] {
  if (typeof content === 'string') return content === '' ? [] : [{ type: 'text', text: content }];
  if (!Array.isArray(content)) return [];
  const out: Json[] = [];
  for (const b of content as Json[]) {
    if (b?.type === 'text' && typeof b.text === 'string' && b.text !== '') out.push({ type: 'text', text: b.text });
    else if (b?.type === 'image' && typeof b.data === 'string' && typeof b.mimeType === 'string')
      out.push({ type: 'image', source: { type: 'base64', media_type: b.mimeType, data: b.data } });
  }
  return out;
}

function assistantBlocks(content: unknown): Json[] {
  if (!Array.isArray(content)) return [];
  const out: Json[] = [];
  for (const b of content as Json[]) {
    if (b?.type === 'text' && typeof b.text === 'string' && b.text !== '') out.push({ type: 'text', text: b.text });
    else if (b?.type === 'thinking' && typeof b.thinking === 'string' && typeof b.thinkingSignature === 'string')
      out.push({ type: 'thinking', thinking: b.thinking, signature: b.thinkingSignature });
    else if (b?.type === 'toolCall' && typeof b.id === 'string' && typeof b.name === 'string')
      out.push({ type: 'tool_use', id: b.id, name: b.name, input: b.arguments && typeof b.arguments === 'object' ? b.arguments : {} });
  }
  return out;
}

/** The proxy request's context as the provider's `system`, `messages` and `tools`. */
export function providerRequest(body: Json, settings: Pick<ProviderSettings, 'modelId'>): Json {
  const context = (body.context ?? {}) as ProxyContext;
  const options = (body.options ?? {}) as Json;
  const model = (body.model ?? {}) as Json;
  const messages: { role: string; content: Json[] }[] = [];
  const push = (role: string, blocks: Json[]) => {
    if (blocks.length === 0) return;
    const prev = messages.at(-1);
    // The provider wants turns to alternate: neighbours of one role become one turn.
    if (prev && prev.role === role) prev.content.push(...blocks);
    else messages.push({ role, content: blocks });
  };
  for (const m of (Array.isArray(context.messages) ? context.messages : []) as Json[]) {
    if (m?.role === 'user') push('user', userBlocks(m.content));
    else if (m?.role === 'assistant') push('assistant', assistantBlocks(m.content));
    else if (m?.role === 'toolResult' && typeof m.toolCallId === 'string')
      push('user', [{ type: 'tool_result', tool_use_id: m.toolCallId, content: textOf(m.content) || '(empty)', is_error: m.isError === true }]);
  }
  const out: Json = {
    model: settings.modelId ?? (typeof model.id === 'string' ? model.id : ''),
    max_tokens: typeof options.maxTokens === 'number' && options.maxTokens > 0 ? options.maxTokens : DEFAULT_MAX_TOKENS,
    messages,
    stream: true,
  };
  if (typeof context.systemPrompt === 'string' && context.systemPrompt !== '') out.system = context.systemPrompt;
  if (typeof options.temperature === 'number') out.temperature = options.temperature;
  if (Array.isArray(context.tools) && context.tools.length > 0) {
    out.tools = (context.tools as Json[]).map((t) => ({
      name: t.name,
      description: typeof t.description === 'string' ? t.description : '',
      input_schema: t.parameters && typeof t.parameters === 'object' ? t.parameters : { type: 'object', properties: {} },
    }));
  }
  return out;
}

const STOP_REASONS: Record<string, string> = {
  end_turn: 'stop',
  stop_sequence: 'stop',
  pause_turn: 'stop',
  max_tokens: 'length',
  tool_use: 'toolUse',
  refusal: 'error',
};

/** Turns the provider's stream events into the proxy's, one provider event at a time. */
export class StreamTranslator {
  private readonly indexOf = new Map<number, { index: number; kind: 'text' | 'thinking' | 'toolcall'; signature: string }>();
  private next = 0;
  private reason = 'stop';
  private readonly usage = { input: 0, output: 0, cacheRead: 0, cacheWrite: 0 };
  finished = false;

  private usageEvent() {
    const u = this.usage;
    const cost = { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, total: 0 };
    return { ...u, totalTokens: u.input + u.output + u.cacheRead + u.cacheWrite, cost };
  }

  private takeUsage(u: unknown) {
    if (!u || typeof u !== 'object') return;
    const n = (v: unknown) => (typeof v === 'number' && v >= 0 ? v : null);
    const x = u as Json;
    this.usage.input = n(x.input_tokens) ?? this.usage.input;
    this.usage.output = n(x.output_tokens) ?? this.usage.output;
    this.usage.cacheRead = n(x.cache_read_input_tokens) ?? this.usage.cacheRead;
    this.usage.cacheWrite = n(x.cache_creation_input_tokens) ?? this.usage.cacheWrite;
  }

  failure(message: string): unknown {
    this.finished = true;
    return { type: 'error', reason: 'error', errorMessage: message, usage: this.usageEvent() };
  }

  translate(event: Json): unknown[] {
    if (this.finished) return [];
    switch (event.type) {
      case 'message_start':
        this.takeUsage((event.message as Json | undefined)?.usage);
        return [{ type: 'start' }];
      case 'content_block_start': {
        const block = (event.content_block ?? {}) as Json;
        const kind = block.type === 'text' ? 'text' : block.type === 'thinking' ? 'thinking' : block.type === 'tool_use' ? 'toolcall' : null;
        if (kind === null || typeof event.index !== 'number') return [];
        const index = this.next++;
        this.indexOf.set(event.index, { index, kind, signature: '' });
        if (kind === 'toolcall') return [{ type: 'toolcall_start', contentIndex: index, id: block.id, toolName: block.name }];
        return [{ type: `${kind}_start`, contentIndex: index }];
      }
      case 'content_block_delta': {
        const block = this.indexOf.get(event.index as number);
        const delta = (event.delta ?? {}) as Json;
        if (!block) return [];
        if (delta.type === 'text_delta' && block.kind === 'text') return [{ type: 'text_delta', contentIndex: block.index, delta: delta.text }];
        if (delta.type === 'thinking_delta' && block.kind === 'thinking')
          return [{ type: 'thinking_delta', contentIndex: block.index, delta: delta.thinking }];
        if (delta.type === 'signature_delta' && typeof delta.signature === 'string') block.signature += delta.signature;
        if (delta.type === 'input_json_delta' && block.kind === 'toolcall')
          return [{ type: 'toolcall_delta', contentIndex: block.index, delta: delta.partial_json }];
        return [];
      }
      case 'content_block_stop': {
        const block = this.indexOf.get(event.index as number);
        if (!block) return [];
        if (block.kind === 'toolcall') return [{ type: 'toolcall_end', contentIndex: block.index }];
        const end: Json = { type: `${block.kind}_end`, contentIndex: block.index };
        if (block.signature) end.contentSignature = block.signature;
        return [end];
      }
      case 'message_delta': {
        const stop = ((event.delta ?? {}) as Json).stop_reason;
        if (typeof stop === 'string') this.reason = STOP_REASONS[stop] ?? 'stop';
        this.takeUsage(event.usage);
        return [];
      }
      case 'message_stop':
        this.finished = true;
        if (this.reason === 'error') return [{ type: 'error', reason: 'error', errorMessage: 'The model declined to answer', usage: this.usageEvent() }];
        return [{ type: 'done', reason: this.reason, usage: this.usageEvent() }];
      case 'error': {
        const err = (event.error ?? {}) as Json;
        return [this.failure(`Model provider error: ${typeof err.message === 'string' ? err.message : 'unknown'}`)];
      }
      default:
        return []; // ping and events of later API versions
    }
  }
}

/** Splits a server-sent-event byte stream into the JSON of its `data:` lines. */
export class SseReader {
  private buffer = '';
  private readonly decoder = new TextDecoder();

  push(chunk: Uint8Array, last = false): Json[] {
    this.buffer += this.decoder.decode(chunk, { stream: !last });
    const lines = this.buffer.split('\n');
    this.buffer = last ? '' : (lines.pop() ?? '');
    const out: Json[] = [];
    for (const raw of lines) {
      const line = raw.replace(/\r$/, '');
      if (!line.startsWith('data:')) continue;
      const payload = line.slice(5).trim();
      if (payload === '' || payload === '[DONE]') continue;
      out.push(JSON.parse(payload) as Json);
    }
    return out;
  }
}

export type ForwardOutcome =
  | { kind: 'failed'; status: number; message: string }
  | { kind: 'streamed' };

/**
 * Calls the provider and hands every translated event to `send`; `signal` ends the call when the page
 * goes away. A refusal before the stream starts is answered as a failure for the caller to send.
 */
export async function forwardToProvider(
  settings: ProviderSettings,
  body: Json,
  send: (event: unknown) => void,
  signal: AbortSignal,
  onStreamStart: () => void,
): Promise<ForwardOutcome> {
  const abort = new AbortController();
  const stop = () => abort.abort();
  signal.addEventListener('abort', stop);
  let stall: NodeJS.Timeout | undefined;
  let stalled = false;
  const arm = () => {
    clearTimeout(stall);
    stall = setTimeout(() => {
      stalled = true;
      abort.abort();
    }, settings.stallMs);
  };
  try {
    arm();
    let res: Response;
    try {
      res = await fetch(messagesEndpoint(settings.url), {
        method: 'POST',
        headers: {
          'content-type': 'application/json',
          accept: 'text/event-stream',
          'x-api-key': settings.key,
          'anthropic-version': PROVIDER_VERSION,
        },
        body: JSON.stringify(providerRequest(body, settings)),
        signal: abort.signal,
      });
    } catch (e) {
      return { kind: 'failed', status: 502, message: stalled ? 'The model provider did not answer in time' : `The model provider is unreachable: ${(e as Error).message}` };
    }
    if (!res.ok || !res.body) {
      let detail = `${res.status} ${res.statusText}`.trim();
      try {
        const j = (await res.json()) as { error?: { message?: unknown } };
        if (typeof j?.error?.message === 'string') detail += `: ${j.error.message}`;
      } catch {
        // a body that is no JSON adds nothing
      }
      return { kind: 'failed', status: 502, message: `The model provider answered ${detail}` };
    }
    onStreamStart();
    const translator = new StreamTranslator();
    const sse = new SseReader();
    const reader = res.body.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        arm();
        for (const e of sse.push(value ?? new Uint8Array(), done)) for (const out of translator.translate(e)) send(out);
        if (done || translator.finished) break;
      }
      if (!translator.finished) send(translator.failure('The model provider ended its stream early'));
    } catch (e) {
      if (signal.aborted) return { kind: 'streamed' };
      send(translator.failure(stalled ? 'The model provider stopped answering' : `The model provider stream failed: ${(e as Error).message}`));
    }
    return { kind: 'streamed' };
  } finally {
    clearTimeout(stall);
    signal.removeEventListener('abort', stop);
  }
}
