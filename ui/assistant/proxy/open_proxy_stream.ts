// One model call: a streamed request to the backend's model proxy, rebuilt into assistant-message events.

import { pageAssistantMessage, type AgentModel, type AgentTool, type AssistantMessage, type ModelMessage } from "../messages";
import { ProxyMessageBuilder, ProxyStreamFailure, type ProxyWireEvent } from "./proxy_decoder";
import { AssistantMessageEventStream } from "./stream_events";

export const ABORTED_BY_USER = "Request aborted by user";
export const ENDED_WITHOUT_RESULT = "Proxy stream ended without a final event";

/** The request options the proxy understands; only those with a value are sent. */
export interface ProxyRequestOptions {
  temperature?: number;
  maxTokens?: number;
  reasoning?: unknown;
  cacheRetention?: unknown;
  sessionId?: string;
  headers?: Record<string, string>;
  metadata?: Record<string, unknown>;
  transport?: string;
  thinkingBudgets?: unknown;
  maxRetryDelayMs?: number;
}

const OPTION_KEYS: readonly (keyof ProxyRequestOptions)[] = [
  "temperature",
  "maxTokens",
  "reasoning",
  "cacheRetention",
  "sessionId",
  "headers",
  "metadata",
  "transport",
  "thinkingBudgets",
  "maxRetryDelayMs",
];

export interface ProxyContext {
  systemPrompt: string;
  messages: ModelMessage[];
  /** Chat turns only. */
  tools?: readonly AgentTool[];
  conversationId: string;
  agentPromptId: string;
  orgId: string;
}

export interface ProxyStreamOptions {
  proxyUrl: string;
  accessToken: string;
  signal?: AbortSignal;
  requestOptions?: ProxyRequestOptions;
  /** For tests; the page uses the global fetch. */
  fetch?: typeof fetch;
}

function requestBody(model: AgentModel, context: ProxyContext, options: ProxyRequestOptions | undefined) {
  const sentOptions: Record<string, unknown> = {};
  for (const key of OPTION_KEYS) {
    const value = options?.[key];
    if (value !== undefined && value !== null) sentOptions[key] = value;
  }
  return {
    model: { id: model.id, provider: model.provider, api: model.api },
    context: {
      systemPrompt: context.systemPrompt,
      messages: context.messages,
      ...(context.tools !== undefined
        ? {
            tools: context.tools.map(({ name, label, description, parameters }) => ({
              name,
              label,
              description,
              parameters,
            })),
          }
        : {}),
      conversationId: context.conversationId,
      agentPromptId: context.agentPromptId,
      orgId: context.orgId,
    },
    options: sentOptions,
  };
}

/** The failure text of a refused request: the body's `error` member when it has a usable one. */
export async function httpFailureText(response: Response): Promise<string> {
  const fallback = `Proxy error: ${response.status} ${response.statusText}`;
  let error: unknown;
  try {
    error = (JSON.parse(await response.text()) as { error?: unknown } | null)?.error;
  } catch {
    return fallback;
  }
  if (error !== null && typeof error === "object" && !Array.isArray(error)) {
    const { message, code } = error as { message?: unknown; code?: unknown };
    if (typeof message === "string" && message !== "") {
      return `Proxy error: ${JSON.stringify({ message, ...(typeof code === "string" && code !== "" ? { code } : {}) })}`;
    }
    return fallback;
  }
  if (typeof error === "string" && error !== "") return `Proxy error: ${error}`;
  return fallback;
}

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === "string" ? failure : String(failure);
}

/** The longest line the proxy may send; a body that never sends a line feed cannot fill the page's memory. */
export const MAX_LINE_CHARS = 4 * 1024 * 1024;

export function lineTooLongText(limit: number): string {
  return `Proxy stream line exceeds ${limit} characters without a line feed`;
}

/** Feeds complete "data: " lines of the body to `onPayload`; keeps the incomplete rest for the next chunk. */
export class LineReader {
  private buffer = "";

  constructor(
    private readonly onPayload: (payload: string) => void,
    private readonly maxLineChars = MAX_LINE_CHARS,
  ) {}

  push(text: string): void {
    let from = 0;
    let end = text.indexOf("\n");
    while (end >= 0) {
      const line = this.buffer + text.slice(from, end);
      this.buffer = "";
      this.line(line);
      from = end + 1;
      end = text.indexOf("\n", from);
    }
    this.buffer += text.slice(from);
    if (this.buffer.length > this.maxLineChars) {
      this.buffer = "";
      throw new ProxyStreamFailure(lineTooLongText(this.maxLineChars));
    }
  }

  finish(): void {
    const rest = this.buffer;
    this.buffer = "";
    if (rest !== "") this.line(rest);
  }

  private line(line: string): void {
    if (!line.startsWith("data: ")) return;
    const payload = line.slice(6).trim();
    if (payload !== "") this.onPayload(payload);
  }
}

async function runCall(
  model: AgentModel,
  context: ProxyContext,
  options: ProxyStreamOptions,
  message: AssistantMessage,
  stream: AssistantMessageEventStream,
): Promise<void> {
  const { signal } = options;
  let reader: ReadableStreamDefaultReader<Uint8Array> | undefined;
  const onAbort = () => {
    reader?.cancel(ABORTED_BY_USER).catch(() => {});
  };
  signal?.addEventListener("abort", onAbort);
  try {
    const response = await (options.fetch ?? fetch)(options.proxyUrl, {
      method: "POST",
      headers: { Authorization: `Bearer ${options.accessToken}`, "Content-Type": "application/json" },
      body: JSON.stringify(requestBody(model, context, options.requestOptions)),
      ...(signal !== undefined ? { signal } : {}),
    });
    if (!response.ok) throw new ProxyStreamFailure(await httpFailureText(response));
    if (response.body === null) throw new ProxyStreamFailure(ENDED_WITHOUT_RESULT);
    reader = response.body.getReader();
    if (signal?.aborted) onAbort();

    const builder = new ProxyMessageBuilder(message);
    const lines = new LineReader((payload) => {
      const event = builder.apply(JSON.parse(payload) as ProxyWireEvent);
      if (event !== null) stream.push(event);
    });
    const decoder = new TextDecoder("utf-8");
    for (;;) {
      const { done, value } = await reader.read();
      if (signal?.aborted) throw new ProxyStreamFailure(ABORTED_BY_USER);
      if (done) break;
      lines.push(decoder.decode(value, { stream: true }));
      if (stream.hasResult()) break;
    }
    if (!stream.hasResult()) {
      lines.push(decoder.decode());
      lines.finish();
    }
    if (signal?.aborted) throw new ProxyStreamFailure(ABORTED_BY_USER);
    // A body that closes cleanly without a final event still ends the call.
    if (!stream.hasResult()) throw new ProxyStreamFailure(ENDED_WITHOUT_RESULT);
  } catch (failure) {
    if (!stream.hasResult()) {
      const reason = signal?.aborted ? "aborted" : "error";
      const error: AssistantMessage = {
        ...message,
        content: message.content.slice(),
        stopReason: reason,
        errorMessage: failureText(failure),
      };
      stream.push({ type: "error", reason, error });
    }
  } finally {
    signal?.removeEventListener("abort", onAbort);
    stream.end();
    // Once the answer is complete nothing more is read; let the connection go.
    reader?.cancel().catch(() => {});
  }
}

/** Starts the call at once; failures never throw, they arrive as the stream's "error" event. */
export function openProxyStream(
  model: AgentModel,
  context: ProxyContext,
  options: ProxyStreamOptions,
): AssistantMessageEventStream {
  const stream = new AssistantMessageEventStream();
  const message = pageAssistantMessage(model, [], "stop");
  void runCall(model, context, options, message, stream);
  return stream;
}
