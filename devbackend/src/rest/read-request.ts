import { badQuery } from './request-error.js';
import {
  checkName,
  parseCondition,
  parseCount,
  parseLogic,
  parseOrder,
  parseSelect,
  type Filter,
  type OrderTerm,
  type SelectItem,
} from './query-syntax.js';

/** A table request's query string, grouped by embedding path ("" is the top level). */
export interface TableQuery {
  select: SelectItem[];
  filters: Map<string, Filter[]>;
  order: Map<string, OrderTerm[]>;
  limit: Map<string, number>;
  offset: Map<string, number>;
  onConflict: string[] | null;
  columns: string[] | null;
}

const LOGIC_KEYS = new Set(['or', 'and', 'not.or', 'not.and']);

export function parseTableQuery(params: URLSearchParams): TableQuery {
  const q: TableQuery = {
    select: [{ kind: 'star' }],
    filters: new Map(),
    order: new Map(),
    limit: new Map(),
    offset: new Map(),
    onConflict: null,
    columns: null,
  };
  for (const [key, value] of params) {
    if (key === 'select') {
      q.select = parseSelect(value);
      continue;
    }
    if (key === 'on_conflict') {
      q.onConflict = value.split(',').map((c) => checkName(c.trim(), 'on_conflict'));
      continue;
    }
    if (key === 'columns') {
      q.columns = value.split(',').map((c) => checkName(c.trim().replace(/^"|"$/g, ''), 'columns'));
      continue;
    }
    const segments = key.split('.');
    // "not.or" / "not.and" are one logic key; everything before them is the embedding path.
    let last = segments.pop()!;
    if ((last === 'or' || last === 'and') && segments[segments.length - 1] === 'not') {
      segments.pop();
      last = 'not.' + last;
    }
    segments.forEach((s) => checkName(s, 'embedding path'));
    const path = segments.join('.');
    if (last === 'order') q.order.set(path, parseOrder(value));
    else if (last === 'limit') q.limit.set(path, parseCount(value, 'limit'));
    else if (last === 'offset') q.offset.set(path, parseCount(value, 'offset'));
    else if (LOGIC_KEYS.has(last)) {
      const negate = last.startsWith('not.');
      addFilter(q, path, parseLogic(negate ? (last.slice(4) as 'or' | 'and') : (last as 'or' | 'and'), negate, value));
    } else {
      if (last === '') throw badQuery('"failed to parse filter"', `Empty column in "${key}"`);
      addFilter(q, path, parseCondition(checkName(last, 'filter'), value));
    }
  }
  return q;
}

function addFilter(q: TableQuery, path: string, f: Filter): void {
  const list = q.filters.get(path) ?? [];
  list.push(f);
  q.filters.set(path, list);
}
