// Errors around a model-proxy call, with the backend's error code when its message carries one.

export class ProxyError extends Error {
  readonly code: string | undefined;

  constructor(message: string, options: { code?: string; cause?: unknown } = {}) {
    super(message, options.cause !== undefined ? { cause: options.cause } : undefined);
    this.name = "ProxyError";
    this.code = options.code;
  }
}

function codeOfJson(text: string): string | undefined {
  try {
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== "object" || Array.isArray(value)) return undefined;
    const code = (value as { code?: unknown }).code;
    return typeof code === "string" && code !== "" ? code : undefined;
  } catch {
    return undefined;
  }
}

/** The error code a message holds: the message as a JSON object, else its outermost braces. */
export function errorCodeOf(message: string): string | undefined {
  const whole = codeOfJson(message.trim());
  if (whole !== undefined) return whole;
  const first = message.indexOf("{");
  const last = message.lastIndexOf("}");
  if (first < 0 || last <= first) return undefined;
  return codeOfJson(message.slice(first, last + 1));
}

/** A thrown value as an error: a ProxyError with its code when its message holds one. */
export function normalizeProxyError(value: unknown): Error {
  if (!(value instanceof Error)) return new Error(String(value));
  if (value instanceof ProxyError) return value;
  const code = errorCodeOf(value.message);
  if (code === undefined) return value;
  return new ProxyError(value.message, { code, cause: value });
}
