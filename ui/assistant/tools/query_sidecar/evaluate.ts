// Evaluates a parsed field path on a JSON value.

import { identityKey, isObject, NOTHING, PIPE_FUNCTIONS, type Outcome } from "./pipe_functions";
import type { FieldPath, Predicate, Step } from "./path_language";

function truthy(value: Outcome): boolean {
  if (value === NOTHING || value === null || value === undefined || value === false || value === 0 || value === "") return false;
  return !(Array.isArray(value) && value.length === 0);
}

function equal(a: Outcome, b: unknown): boolean {
  const left = a === NOTHING || a === undefined ? null : a;
  return identityKey(left) === identityKey(b);
}

function holds(predicate: Predicate, element: unknown): boolean {
  const value = applySteps(predicate.path, 0, element);
  if (predicate.kind === "truthy") return truthy(value);
  const { operator, literal } = predicate;
  switch (operator) {
    case "==":
      return equal(value, literal);
    case "!=":
      return !equal(value, literal);
    case ">":
    case "<":
    case ">=":
    case "<=": {
      if (typeof value !== "number" || typeof literal !== "number") return false;
      if (operator === ">") return value > literal;
      if (operator === "<") return value < literal;
      return operator === ">=" ? value >= literal : value <= literal;
    }
    case "~":
      return typeof value === "string" && typeof literal === "string" && value.toLowerCase().includes(literal.toLowerCase());
    case "in":
      return Array.isArray(literal) && literal.some((item) => equal(value, item));
  }
}

function eachThrough(steps: readonly Step[], from: number, elements: unknown[]): unknown[] {
  const out: unknown[] = [];
  for (const element of elements) {
    const value = applySteps(steps, from, element);
    if (value !== NOTHING) out.push(value);
  }
  return out;
}

function applySteps(steps: readonly Step[], from: number, value: unknown): Outcome {
  let current: unknown = value;
  for (let i = from; i < steps.length; i++) {
    const step = steps[i]!;
    switch (step.kind) {
      case "name":
        if (!isObject(current) || !Object.hasOwn(current, step.name)) return NOTHING;
        current = current[step.name];
        break;
      case "index": {
        if (!Array.isArray(current)) return NOTHING;
        const at = step.index < 0 ? current.length + step.index : step.index;
        if (at < 0 || at >= current.length) return NOTHING;
        current = current[at];
        break;
      }
      case "project":
        if (!Array.isArray(current)) return NOTHING;
        return eachThrough(steps, i + 1, current);
      case "filter":
        if (!Array.isArray(current)) return NOTHING;
        return eachThrough(
          steps,
          i + 1,
          current.filter((element) => holds(step.predicate, element)),
        );
    }
    if (current === undefined) return NOTHING;
  }
  return current;
}

/** The field's value, or NOTHING when some step or function finds none. */
export function evaluatePath(path: FieldPath, root: unknown, fromStep = 0): Outcome {
  let value = applySteps(path.steps, fromStep, root);
  for (const name of path.pipes) {
    if (value === NOTHING) return NOTHING;
    value = PIPE_FUNCTIONS[name](value);
  }
  return value;
}
