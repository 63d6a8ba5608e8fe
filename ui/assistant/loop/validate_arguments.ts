// Checks a tool call's arguments against the tool's schema, after lenient conversion of primitive values
// (a numeric text becomes a number, "true"/"false" booleans, numbers and booleans texts, null 0/false/"").

import type { TSchema } from "@sinclair/typebox";
import { Value, ValueErrorType } from "@sinclair/typebox/value";

import type { AgentTool } from "../messages";

export interface ArgumentProblem {
  /** Dotted path; "root" for the whole object, the property's name for a missing one. */
  path: string;
  message: string;
}

export type ArgumentCheck = { ok: true; value: unknown } | { ok: false; problems: ArgumentProblem[] };

export type ArgumentValidator = (schema: TSchema, args: unknown) => ArgumentCheck;

const dotted = (pointer: string) =>
  pointer === "" || pointer === "/"
    ? "root"
    : pointer
        .replace(/^\//, "")
        .split("/")
        .map((part) => part.replace(/~1/g, "/").replace(/~0/g, "~"))
        .join(".");

const NULL_AS: Record<string, unknown> = { number: 0, integer: 0, boolean: false, string: "" };

/** Null where a number, boolean or text is wanted becomes 0, false or "". */
function convertNulls(schema: unknown, value: unknown): unknown {
  if (schema === null || typeof schema !== "object") return value;
  const { type, properties, items } = schema as { type?: unknown; properties?: unknown; items?: unknown };
  if (value === null && typeof type === "string" && type in NULL_AS) return NULL_AS[type];
  if (Array.isArray(value)) return items !== undefined ? value.map((item) => convertNulls(items, item)) : value;
  if (value !== null && typeof value === "object" && properties !== null && typeof properties === "object") {
    const out: Record<string, unknown> = { ...(value as Record<string, unknown>) };
    for (const [key, sub] of Object.entries(properties as Record<string, unknown>)) {
      if (key in out) out[key] = convertNulls(sub, out[key]);
    }
    return out;
  }
  return value;
}

/**
 * The page's check: TypeBox's value checker interprets the schema, so no code is generated (the page's
 * security policy allows none). The arguments given are left as they are.
 */
export const checkArguments: ArgumentValidator = (schema: TSchema, args: unknown): ArgumentCheck => {
  const value = Value.Convert(schema, convertNulls(schema, structuredClone(args)));
  if (Value.Check(schema, value)) return { ok: true, value };
  const errors = [...Value.Errors(schema, value)];
  // A missing property is also reported as of the wrong type; the first problem says enough.
  const missing = new Set(errors.filter((e) => e.type === ValueErrorType.ObjectRequiredProperty).map((e) => e.path));
  const problems = errors
    .filter((e) => e.type === ValueErrorType.ObjectRequiredProperty || !missing.has(e.path))
    .map((e) => {
      const path = dotted(e.path);
      return { path: missing.has(e.path) ? (path.split(".").pop() ?? path) : path, message: e.message };
    });
  return { ok: false, problems };
};

export function validationFailureText(toolName: string, problems: ArgumentProblem[], received: unknown): string {
  const lines =
    problems.length > 0 ? problems.map((p) => `  - ${p.path}: ${p.message}`).join("\n") : "Unknown validation error";
  return `Validation failed for tool "${toolName}":\n${lines}\n\nReceived arguments:\n${JSON.stringify(received, null, 2)}`;
}

/** The validated arguments, or the error text the model is shown. */
export function checkToolArguments(
  tool: AgentTool,
  args: unknown,
  validator: ArgumentValidator,
): { ok: true; value: unknown } | { ok: false; text: string } {
  const check = validator(tool.parameters, args);
  if (check.ok) return check;
  return { ok: false, text: validationFailureText(tool.name, check.problems, args) };
}
