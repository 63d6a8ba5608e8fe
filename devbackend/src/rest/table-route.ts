import { ident, type Table } from '../db/catalog.js';
import type { Tx } from '../db/engine.js';
import { header, jsonBody, sendEmpty, sendText, type Exchange } from '../http/exchange.js';
import { badQuery, RestError } from './request-error.js';
import { parseTableQuery, type TableQuery } from './read-request.js';
import { Params, SqlBuilder } from './sql-builder.js';
import type { Catalog } from '../db/catalog.js';

export interface Preferences {
  return: 'minimal' | 'representation' | 'headers-only' | null;
  resolution: 'ignore-duplicates' | 'merge-duplicates' | null;
}

export function parsePrefer(value: string | undefined): Preferences {
  const out: Preferences = { return: null, resolution: null };
  for (const part of (value ?? '').split(',')) {
    const [k, v] = part.trim().split('=');
    if (k === 'return' && (v === 'minimal' || v === 'representation' || v === 'headers-only')) out.return = v;
    if (k === 'resolution' && (v === 'ignore-duplicates' || v === 'merge-duplicates')) out.resolution = v;
  }
  return out;
}

const SINGLE_OBJECT = 'application/vnd.pgrst.object+json';

/** GET/HEAD/POST/PATCH/DELETE on /rest/v1/{table}, run inside the caller's transaction. */
export async function handleTable(x: Exchange, catalog: Catalog, tx: Tx): Promise<void> {
  const q = parseTableQuery(x.url.searchParams);
  const params = new Params();
  const builder = new SqlBuilder(catalog, params, q);
  const table = builder.table(x.path);
  const prefer = parsePrefer(header(x, 'prefer'));
  const single = (header(x, 'accept') ?? '').includes(SINGLE_OBJECT);

  let sql: string;
  let status: number;
  let wantBody = true;
  switch (x.method) {
    case 'GET':
    case 'HEAD':
      sql = asBody(builder.rows(table, `public.${ident(table.name)}`));
      status = 200;
      break;
    case 'POST':
      sql = insertSql(x, builder, params, table, q, prefer);
      status = 201;
      wantBody = prefer.return === 'representation';
      break;
    case 'PATCH':
      sql = updateSql(x, builder, params, table, prefer);
      wantBody = prefer.return === 'representation';
      status = wantBody ? 200 : 204;
      break;
    case 'DELETE':
      sql = mutationReturning(
        builder,
        table,
        `delete from public.${ident(table.name)} as t_m where ${builder.whereOf(table, 't_m')}`,
        prefer,
      );
      wantBody = prefer.return === 'representation';
      status = wantBody ? 200 : 204;
      break;
    default:
      throw new RestError(405, 'PGRST117', `Unsupported HTTP method: ${x.method}`);
  }

  const r = await tx.query(sql, params.values);
  const text = String(r.rows[0]?.body ?? '[]');
  const rows = JSON.parse(text) as unknown[];
  const headers: Record<string, string> = {
    'Content-Type': `${single ? SINGLE_OBJECT : 'application/json'}; charset=utf-8`,
    'Content-Range': rows.length ? `0-${rows.length - 1}/*` : '*/0',
  };
  if (prefer.return) headers['Preference-Applied'] = `return=${prefer.return}`;
  if (single && (wantBody || x.method === 'GET' || x.method === 'HEAD') && rows.length !== 1) {
    throw new RestError(
      406,
      'PGRST116',
      'JSON object requested, multiple (or no) rows returned',
      `The result contains ${rows.length} rows`,
    );
  }
  if (!wantBody) {
    delete headers['Content-Type'];
    sendEmpty(x, status, headers);
    return;
  }
  const out = single ? JSON.stringify(rows[0]) : text;
  sendText(x, status, x.method === 'HEAD' ? '' : out, headers);
}

function bodyRows(x: Exchange): Record<string, unknown>[] {
  let body: unknown;
  try {
    body = jsonBody(x);
  } catch {
    throw new RestError(400, 'PGRST102', 'Empty or invalid json');
  }
  const list = Array.isArray(body) ? body : [body];
  if (list.length === 0 || list.some((r) => r === null || typeof r !== 'object' || Array.isArray(r)))
    throw new RestError(400, 'PGRST102', 'Empty or invalid json');
  return list as Record<string, unknown>[];
}

function payloadColumns(builder: SqlBuilder, table: Table, rows: Record<string, unknown>[], q: TableQuery): string[] {
  const names = q.columns ?? [...new Set(rows.flatMap((r) => Object.keys(r)))];
  for (const n of names) {
    if (!table.columnByName.has(n))
      throw new RestError(400, 'PGRST204', `Could not find the '${n}' column of '${table.name}' in the schema cache`);
    builder.column(table, n);
  }
  return names;
}

function insertSql(
  x: Exchange,
  builder: SqlBuilder,
  params: Params,
  table: Table,
  q: TableQuery,
  prefer: Preferences,
): string {
  const rows = bodyRows(x);
  const cols = payloadColumns(builder, table, rows, q);
  if (cols.length === 0) throw badQuery('"nothing to insert"', 'The body names no column');
  const list = cols.map(ident).join(', ');
  const payload = params.add(JSON.stringify(rows));
  let sql =
    `insert into public.${ident(table.name)} as t_m (${list}) ` +
    `select ${list} from json_populate_recordset(null::public.${ident(table.name)}, ${payload}::json)`;
  if (prefer.resolution) {
    const target = q.onConflict ?? table.primaryKey;
    if (target.length === 0) throw badQuery('"on_conflict needs columns"', 'The table has no primary key');
    target.forEach((c) => builder.column(table, c));
    sql += ` on conflict (${target.map(ident).join(', ')}) `;
    const updates = cols.filter((c) => !target.includes(c));
    sql +=
      prefer.resolution === 'ignore-duplicates' || updates.length === 0
        ? 'do nothing'
        : `do update set ${updates.map((c) => `${ident(c)} = excluded.${ident(c)}`).join(', ')}`;
  }
  return mutationReturning(builder, table, sql, prefer);
}

function updateSql(x: Exchange, builder: SqlBuilder, params: Params, table: Table, prefer: Preferences): string {
  const rows = bodyRows(x);
  if (rows.length !== 1) throw new RestError(400, 'PGRST102', 'An update takes one JSON object');
  const cols = payloadColumns(builder, table, rows, { columns: null } as TableQuery);
  if (cols.length === 0) throw badQuery('"nothing to update"', 'The body names no column');
  const payload = params.add(JSON.stringify(rows[0]));
  const sets = cols.map((c) => `${ident(c)} = _b.${ident(c)}`).join(', ');
  const sql =
    `update public.${ident(table.name)} as t_m set ${sets} ` +
    `from (select * from json_populate_record(null::public.${ident(table.name)}, ${payload}::json)) _b ` +
    `where ${builder.whereOf(table, 't_m')}`;
  return mutationReturning(builder, table, sql, prefer);
}

/** One JSON array text of the rows of `select`. */
function asBody(select: string, cte = ''): string {
  return `${cte}select coalesce(json_agg(_r), '[]'::json)::text as body from (${select}) _r`;
}

/** Wraps a data-changing statement so that its rows come back shaped by the select list. */
function mutationReturning(builder: SqlBuilder, table: Table, statement: string, prefer: Preferences): string {
  if (prefer.return !== 'representation') return `with _m as (${statement}) select '[]'::text as body`;
  return asBody(builder.rows(table, '_m', '', null, false, false), `with _m as (${statement} returning t_m.*) `);
}
