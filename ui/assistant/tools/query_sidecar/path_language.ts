// The field paths of `query_sidecar`: names, indices, projections and filters, then pipe functions.

import { closingBracket, parseLiteral, skipQuoted, splitTopLevel, type Literal } from "./literals";
import { PathError } from "./path_error";
import { PIPE_FUNCTIONS, type PipeFunctionName } from "./pipe_functions";

export type Operator = "==" | "!=" | ">=" | "<=" | ">" | "<" | "~" | "in";

export type Predicate = { kind: "truthy"; path: Step[] } | { kind: "compare"; path: Step[]; operator: Operator; literal: Literal };

export type Step =
  | { kind: "name"; name: string }
  | { kind: "index"; index: number }
  | { kind: "project" }
  | { kind: "filter"; predicate: Predicate };

export interface FieldPath {
  steps: Step[];
  pipes: PipeFunctionName[];
}

const NAME_START = /[A-Za-z_$]/;
const NAME_PART = /[A-Za-z0-9_$]/;
const OPERATORS: readonly Operator[] = ["==", "!=", ">=", "<=", ">", "<", "~"];

function splitPredicate(text: string): { left: string; operator: Operator; right: string } | null {
  for (let i = 0; i < text.length; i++) {
    const c = text[i]!;
    if (c === '"' || c === "'") {
      const past = skipQuoted(text, i);
      if (past < 0) return null;
      i = past - 1;
      continue;
    }
    if (c === "[") {
      const close = closingBracket(text, i);
      if (close < 0) return null;
      i = close;
      continue;
    }
    if (
      text.startsWith("in", i) &&
      (i === 0 || !NAME_PART.test(text[i - 1]!)) &&
      (i + 2 >= text.length || !NAME_PART.test(text[i + 2]!))
    ) {
      return { left: text.slice(0, i), operator: "in", right: text.slice(i + 2) };
    }
    const operator = OPERATORS.find((op) => text.startsWith(op, i));
    if (operator !== undefined) return { left: text.slice(0, i), operator, right: text.slice(i + operator.length) };
  }
  return null;
}

function parsePredicate(text: string): Predicate {
  const split = splitPredicate(text);
  if (split === null) return { kind: "truthy", path: parseSteps(text.trim()) };
  const left = split.left.trim();
  const right = split.right.trim();
  if (left === "") throw new PathError("predicate is missing a left-hand path");
  if (right === "") throw new PathError("predicate is missing a right-hand literal");
  return { kind: "compare", path: parseSteps(left), operator: split.operator, literal: parseLiteral(right) };
}

function parseBracket(inner: string): Step {
  const text = inner.trim();
  if (text === "") throw new PathError("empty bracket expression '[]'");
  if (text === "*") return { kind: "project" };
  if (text.startsWith("?")) {
    const predicate = text.slice(1).trim();
    if (predicate === "") throw new PathError("empty predicate '[?]'");
    return { kind: "filter", predicate: parsePredicate(predicate) };
  }
  if (/^[+-]?\d+$/.test(text)) return { kind: "index", index: Number(text) };
  throw new PathError(`invalid bracket expression: [${text}]`);
}

/** The steps of a path without pipes; positions in messages count from 0 in `path`. */
export function parseSteps(path: string): Step[] {
  const steps: Step[] = [];
  // Where a step may begin: at the start, or after a dot (a name is then required), or after a step.
  let afterDot = false;
  let i = 0;
  while (i < path.length) {
    const c = path[i]!;
    if (c === " " || c === "\t") {
      i++;
      continue;
    }
    if (c === ".") {
      if (steps.length === 0 || afterDot) throw new PathError(`unexpected '.' at position ${i}`);
      afterDot = true;
      i++;
      continue;
    }
    if (NAME_START.test(c) && (afterDot || steps.length === 0)) {
      let end = i + 1;
      while (end < path.length && NAME_PART.test(path[end]!)) end++;
      steps.push({ kind: "name", name: path.slice(i, end) });
      afterDot = false;
      i = end;
      continue;
    }
    if (c === "[" && !afterDot) {
      const close = closingBracket(path, i);
      if (close < 0) throw new PathError(`unbalanced '[' at position ${i}`);
      steps.push(parseBracket(path.slice(i + 1, close)));
      i = close + 1;
      continue;
    }
    throw new PathError(`unexpected character '${c}' at position ${i}`);
  }
  if (afterDot) throw new PathError("path ends with a trailing '.'");
  return steps;
}

export function parseFieldPath(path: unknown): FieldPath {
  if (typeof path !== "string") throw new PathError("path must be a string");
  const trimmed = path.trim();
  if (trimmed === "") throw new PathError("path is empty");
  const [head, ...rest] = splitTopLevel(trimmed, "|");
  const pathPart = head!.trim();
  if (pathPart === "") throw new PathError("path is empty before pipe");
  const pipes = rest.map((segment) => {
    const name = segment.trim();
    if (name === "") throw new PathError("empty pipe segment");
    if (!Object.hasOwn(PIPE_FUNCTIONS, name)) throw new PathError(`unknown pipe function: ${name}`);
    return name as PipeFunctionName;
  });
  // The path part is a prefix of the trimmed text, so its positions are those of the trimmed path.
  return { steps: parseSteps(head!.trimEnd()), pipes };
}
