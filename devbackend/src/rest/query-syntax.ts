import { badQuery } from './request-error.js';

/** The parsed form of the PostgREST query subset this stand-in serves. */
export interface SelectColumn {
  kind: 'column';
  name: string;
  alias: string;
}
export interface SelectStar {
  kind: 'star';
}
export interface SelectEmbed {
  kind: 'embed';
  relation: string;
  alias: string;
  inner: boolean;
  items: SelectItem[];
}
export type SelectItem = SelectColumn | SelectStar | SelectEmbed;

export type Operator = 'eq' | 'neq' | 'gt' | 'gte' | 'lt' | 'lte' | 'like' | 'ilike' | 'is' | 'in';
export interface Condition {
  kind: 'cond';
  column: string;
  negate: boolean;
  op: Operator;
  value: string | string[];
}
export interface Logic {
  kind: 'logic';
  op: 'and' | 'or';
  negate: boolean;
  items: Filter[];
}
export type Filter = Condition | Logic;

export interface OrderTerm {
  column: string;
  descending: boolean;
  nulls: 'first' | 'last' | null;
}

const NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;
const OPERATORS = new Set<Operator>(['eq', 'neq', 'gt', 'gte', 'lt', 'lte', 'like', 'ilike', 'is', 'in']);
const IS_VALUES = new Set(['null', 'true', 'false', 'unknown']);

export function checkName(name: string, what: string): string {
  if (!NAME.test(name)) throw badQuery(`"failed to parse ${what}"`, `Unexpected name "${name}"`);
  return name;
}

/** Splits at top-level commas, keeping parentheses and double-quoted texts together. */
export function splitTopLevel(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quoted = false;
  let cur = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '\\' && i + 1 < text.length) {
        cur += c + text[++i];
        continue;
      }
      if (c === '"') quoted = false;
      cur += c;
      continue;
    }
    if (c === '"') quoted = true;
    else if (c === '(') depth++;
    else if (c === ')') {
      depth--;
      if (depth < 0) throw badQuery('"failed to parse logic tree"', 'Unbalanced parentheses');
    } else if (c === ',' && depth === 0) {
      parts.push(cur);
      cur = '';
      continue;
    }
    cur += c;
  }
  if (quoted || depth !== 0) throw badQuery('"failed to parse"', 'Unbalanced quotes or parentheses');
  parts.push(cur);
  return parts;
}

export function parseSelect(text: string): SelectItem[] {
  const trimmed = text.replace(/\s+/g, '');
  if (trimmed === '') return [{ kind: 'star' }];
  return splitTopLevel(trimmed).map(parseSelectItem);
}

function parseSelectItem(raw: string): SelectItem {
  if (raw === '') throw badQuery('"failed to parse select parameter"', 'Empty select item');
  if (raw === '*') return { kind: 'star' };
  const open = raw.indexOf('(');
  let head = open >= 0 ? raw.slice(0, open) : raw;
  let alias: string | null = null;
  const colon = head.indexOf(':');
  if (colon >= 0 && head[colon + 1] !== ':') {
    alias = checkName(head.slice(0, colon), 'select parameter');
    head = head.slice(colon + 1);
  }
  if (open >= 0) {
    if (!raw.endsWith(')')) throw badQuery('"failed to parse select parameter"', `Bad embedding "${raw}"`);
    const [relation, ...hints] = head.split('!');
    checkName(relation, 'select parameter');
    let inner = false;
    for (const h of hints) {
      if (h === 'inner') inner = true;
      else if (h !== 'left') throw badQuery('"failed to parse select parameter"', `Unsupported hint "${h}"`);
    }
    const body = raw.slice(open + 1, -1);
    return { kind: 'embed', relation, alias: alias ?? relation, inner, items: parseSelect(body) };
  }
  checkName(head, 'select parameter');
  return { kind: 'column', name: head, alias: alias ?? head };
}

/** `op.value`, `not.op.value`, or for `in`: `in.(a,"b,c")`. */
export function parseCondition(column: string, expr: string): Condition {
  let negate = false;
  let rest = expr;
  if (rest.startsWith('not.')) {
    negate = true;
    rest = rest.slice(4);
  }
  const dot = rest.indexOf('.');
  if (dot < 0) throw badQuery('"failed to parse filter"', `Missing operator in "${expr}"`);
  const op = rest.slice(0, dot) as Operator;
  if (!OPERATORS.has(op)) throw badQuery('"failed to parse filter"', `Unknown operator "${op}"`);
  const value = rest.slice(dot + 1);
  if (op === 'is') {
    if (!IS_VALUES.has(value.toLowerCase()))
      throw badQuery('"failed to parse filter"', `"is" takes null, true, false or unknown, not "${value}"`);
    return { kind: 'cond', column, negate, op, value: value.toLowerCase() };
  }
  if (op === 'in') {
    if (!value.startsWith('(') || !value.endsWith(')'))
      throw badQuery('"failed to parse filter"', `"in" takes a parenthesised list, not "${value}"`);
    const inner = value.slice(1, -1);
    const items = inner === '' ? [] : splitTopLevel(inner).map(unquote);
    return { kind: 'cond', column, negate, op, value: items };
  }
  return { kind: 'cond', column, negate, op, value };
}

function unquote(item: string): string {
  if (item.length >= 2 && item.startsWith('"') && item.endsWith('"'))
    return item.slice(1, -1).replace(/\\(.)/g, '$1');
  return item;
}

/** `(a.eq.1,b.not.is.null,and(c.gt.2,d.lt.3))` for the logic operator `op`. */
export function parseLogic(op: 'and' | 'or', negate: boolean, text: string): Logic {
  if (!text.startsWith('(') || !text.endsWith(')'))
    throw badQuery('"failed to parse logic tree"', `Expected a parenthesised list, got "${text}"`);
  const items = splitTopLevel(text.slice(1, -1)).map(parseLogicItem);
  if (items.length === 0) throw badQuery('"failed to parse logic tree"', 'Empty logic tree');
  return { kind: 'logic', op, negate, items };
}

function parseLogicItem(raw: string): Filter {
  let item = raw;
  let negate = false;
  if (item.startsWith('not.and(') || item.startsWith('not.or(')) {
    negate = true;
    item = item.slice(4);
  }
  const m = /^(and|or)(\(.*\))$/.exec(item);
  if (m) return parseLogic(m[1] as 'and' | 'or', negate, m[2]);
  const dot = item.indexOf('.');
  if (dot < 0) throw badQuery('"failed to parse logic tree"', `Bad condition "${raw}"`);
  return parseCondition(checkName(item.slice(0, dot), 'logic tree'), item.slice(dot + 1));
}

export function parseOrder(text: string): OrderTerm[] {
  return splitTopLevel(text).map((term) => {
    const [column, ...mods] = term.split('.');
    checkName(column, 'order');
    const out: OrderTerm = { column, descending: false, nulls: null };
    for (const m of mods) {
      if (m === 'asc') out.descending = false;
      else if (m === 'desc') out.descending = true;
      else if (m === 'nullsfirst') out.nulls = 'first';
      else if (m === 'nullslast') out.nulls = 'last';
      else throw badQuery('"failed to parse order"', `Unknown order modifier "${m}"`);
    }
    return out;
  });
}

export function parseCount(text: string, what: string): number {
  if (!/^\d{1,9}$/.test(text)) throw badQuery(`"failed to parse ${what}"`, `"${text}" is not a count`);
  return Number(text);
}
