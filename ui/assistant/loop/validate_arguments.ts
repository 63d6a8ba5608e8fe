// Checks a tool call's arguments against the tool's schema, after lenient conversion of primitive values
// (a numeric text becomes a number, "true"/"false" booleans, numbers and booleans texts, null 0/false/"").

import type { TSchema } from "@sinclair/typebox";
import { Value } from "@sinclair/typebox/value";
import Ajv, { type ErrorObject, type ValidateFunction } from "ajv";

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

function ajvProblem(error: ErrorObject): ArgumentProblem {
  const missing = (error.params as { missingProperty?: unknown }).missingProperty;
  const path = error.keyword === "required" && typeof missing === "string" ? missing : dotted(error.instancePath);
  return { path, message: error.message ?? "is not valid" };
}

/** The validator of the page: ajv with type coercion, compiled once per schema. */
export function createAjvValidator(ajv = new Ajv({ allErrors: true, strict: false, coerceTypes: true })): ArgumentValidator {
  const compiled = new WeakMap<object, ValidateFunction | "interpreted">();
  return (schema, args) => {
    let validate = compiled.get(schema);
    if (validate === undefined) {
      try {
        validate = ajv.compile(schema);
      } catch (error) {
        // A security policy without 'unsafe-eval' forbids ajv's generated code; TypeBox's value checker
        // interprets the same schema without it.
        if (!(error instanceof EvalError)) throw error;
        validate = "interpreted";
      }
      compiled.set(schema, validate);
    }
    const value = structuredClone(args);
    if (validate === "interpreted") return interpretedCheck(schema, value);
    if (validate(value)) return { ok: true, value };
    return { ok: false, problems: (validate.errors ?? []).map(ajvProblem) };
  };
}

/** The same check by TypeBox's interpreter, for pages where generated code may not run. */
export function interpretedCheck(schema: TSchema, args: unknown): ArgumentCheck {
  const value = Value.Convert(schema, args);
  if (Value.Check(schema, value)) return { ok: true, value };
  const problems = [...Value.Errors(schema, value)].map((error) => {
    const path = dotted(error.path);
    return { path: error.message === "Expected required property" ? path.split(".").pop() ?? path : path, message: error.message };
  });
  return { ok: false, problems };
}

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
