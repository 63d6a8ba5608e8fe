// The functions a field path may end with; `NOTHING` stands for "no value" (the field is left out).

export const NOTHING: unique symbol = Symbol("nothing");
export type Value = unknown;
export type Outcome = Value | typeof NOTHING;

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);

const finiteNumbers = (value: unknown[]): number[] =>
  value.filter((item): item is number => typeof item === "number" && Number.isFinite(item));

const TYPE_ORDER = ["null", "boolean", "number", "string", "array", "object"] as const;

function typeTag(value: unknown): number {
  if (value === null || value === undefined) return 0;
  if (Array.isArray(value)) return 4;
  return Math.max(0, TYPE_ORDER.indexOf(typeof value as (typeof TYPE_ORDER)[number]));
}

/** Numbers by value, texts by character codes, other kinds after their type tag by their JSON. */
function compareValues(a: unknown, b: unknown): number {
  const ta = typeTag(a);
  const tb = typeTag(b);
  if (ta !== tb) return ta - tb;
  if (typeof a === "number" && typeof b === "number") return a - b;
  const sa = typeof a === "string" ? a : JSON.stringify(a) ?? "";
  const sb = typeof b === "string" ? b : JSON.stringify(b) ?? "";
  return sa < sb ? -1 : sa > sb ? 1 : 0;
}

/** A key that is equal for elements equal by type and value (objects and lists by their JSON). */
export function identityKey(value: unknown): string {
  return `${typeTag(value)}:${typeof value === "string" ? value : JSON.stringify(value)}`;
}

function numeric(value: unknown, reduce: (numbers: number[]) => number): Outcome {
  if (!Array.isArray(value)) return NOTHING;
  const numbers = finiteNumbers(value);
  return numbers.length === 0 ? NOTHING : reduce(numbers);
}

function length(value: unknown): Outcome {
  if (Array.isArray(value) || typeof value === "string") return value.length;
  if (isObject(value)) return Object.keys(value).length;
  return 0;
}

export const PIPE_FUNCTIONS = {
  length,
  count: length,
  sum: (value: unknown): Outcome => (Array.isArray(value) ? finiteNumbers(value).reduce((a, b) => a + b, 0) : 0),
  min: (value: unknown) => numeric(value, (n) => Math.min(...n)),
  max: (value: unknown) => numeric(value, (n) => Math.max(...n)),
  avg: (value: unknown) => numeric(value, (n) => n.reduce((a, b) => a + b, 0) / n.length),
  first: (value: unknown): Outcome => (Array.isArray(value) && value.length > 0 ? value[0] : NOTHING),
  last: (value: unknown): Outcome => (Array.isArray(value) && value.length > 0 ? value[value.length - 1] : NOTHING),
  unique: (value: unknown): Outcome => {
    if (!Array.isArray(value)) return NOTHING;
    const seen = new Set<string>();
    return value.filter((item) => {
      const key = identityKey(item);
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    });
  },
  sort: (value: unknown): Outcome => (Array.isArray(value) ? value.slice().sort(compareValues) : NOTHING),
  reverse: (value: unknown): Outcome => (Array.isArray(value) ? value.slice().reverse() : NOTHING),
  keys: (value: unknown): Outcome => (isObject(value) ? Object.keys(value) : Array.isArray(value) ? value.map((_, i) => i) : NOTHING),
  values: (value: unknown): Outcome => (isObject(value) ? Object.values(value) : Array.isArray(value) ? value.slice() : NOTHING),
} satisfies Record<string, (value: unknown) => Outcome>;

export type PipeFunctionName = keyof typeof PIPE_FUNCTIONS;

export { isObject };
