// The page's end of the command bridge: one script message per call, answered once by the native side
// with an envelope {ok, value} or {ok, error}.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface BridgeMessage {
  key: string;
  args: string;
}

interface ScriptMessageHandler {
  postMessage(message: BridgeMessage): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ondrel?: ScriptMessageHandler } };
  }
}

export type Envelope = { ok: true; value: unknown } | { ok: false; error: unknown };

export const BRIDGE_UNAVAILABLE = "The native bridge is not available in this window";

function nativeHandler(): ScriptMessageHandler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.ondrel;
}

export function isNativeShell(): boolean {
  return nativeHandler() !== undefined;
}

export function readEnvelope(reply: unknown): Envelope {
  const parsed: unknown = typeof reply === "string" ? JSON.parse(reply) : reply;
  if (typeof parsed === "object" && parsed !== null && "ok" in parsed) {
    const record = parsed as Record<string, unknown>;
    if (record["ok"] === true) return { ok: true, value: record["value"] ?? null };
    if (record["ok"] === false) return { ok: false, error: record["error"] ?? null };
  }
  return { ok: false, error: "The native side sent an answer the page cannot read" };
}

/**
 * Calls a native command (or a shell service, "plugin:<service>|<command>") with named arguments.
 * Resolves with the command's JSON value; rejects with its error value, an argument-error text or an
 * AppError object, unchanged.
 */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = nativeHandler();
  if (handler === undefined) throw new Error(BRIDGE_UNAVAILABLE);
  const reply = await handler.postMessage({ key: cmd, args: JSON.stringify(args) });
  const envelope = readEnvelope(reply);
  if (envelope.ok) return envelope.value as T;
  throw envelope.error;
}
