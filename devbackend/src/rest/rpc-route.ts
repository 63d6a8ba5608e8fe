import { ident, type Catalog, type ProcArg } from '../db/catalog.js';
import type { Tx } from '../db/engine.js';
import { jsonBody, sendEmpty, sendText, type Exchange } from '../http/exchange.js';
import { RestError } from './request-error.js';
import { Params } from './sql-builder.js';

/** POST /rest/v1/rpc/{name} with named arguments in a JSON object. */
export async function handleRpc(x: Exchange, catalog: Catalog, tx: Tx, name: string): Promise<void> {
  if (x.method !== 'POST') throw new RestError(405, 'PGRST101', 'Only POST is supported for remote procedures here');
  let body: unknown;
  try {
    body = jsonBody(x) ?? {};
  } catch {
    throw new RestError(400, 'PGRST102', 'Empty or invalid json');
  }
  if (body === null || typeof body !== 'object' || Array.isArray(body))
    throw new RestError(400, 'PGRST102', 'Remote procedure arguments must be one JSON object');
  const args = body as Record<string, unknown>;
  const given = Object.keys(args).sort();
  const proc = catalog.procedures.get(name);
  const missing = () =>
    new RestError(
      404,
      'PGRST202',
      `Could not find the function public.${name}(${given.join(', ')}) in the schema cache`,
      `Searched for the function public.${name} with parameters ${given.join(', ') || 'none'}`,
    );
  if (!proc) throw missing();
  const known = new Map(proc.args.map((a) => [a.name, a]));
  if (given.some((g) => !known.has(g)) || proc.args.some((a) => !a.hasDefault && !(a.name in args))) throw missing();

  const params = new Params();
  const payload = params.add(JSON.stringify(args));
  const named = proc.args
    .filter((a) => a.name in args)
    .map((a) => `${ident(a.name)} => ${argumentSql(a, payload, args[a.name])}`)
    .join(', ');
  const call = `public.${ident(proc.name)}(${named})`;

  if (proc.returnsVoid) {
    await tx.query(`select ${call}`, params.values);
    sendEmpty(x, 204);
    return;
  }
  const sql = proc.returnsSet || proc.returnsRows
    ? `select coalesce(json_agg(_r), '[]'::json)::text as body from ${call} _r`
    : `select to_json(${call})::text as body`;
  const r = await tx.query(sql, params.values);
  let text = String(r.rows[0]?.body ?? 'null');
  if (!proc.returnsSet && proc.returnsRows) text = JSON.stringify((JSON.parse(text) as unknown[])[0] ?? null);
  sendText(x, 200, text, { 'Content-Type': 'application/json; charset=utf-8' });
}

/** The argument's value taken from the JSON payload and cast to the parameter's declared type. */
function argumentSql(a: ProcArg, payload: string, value: unknown): string {
  const key = `'${a.name.replace(/'/g, "''")}'`;
  if (a.isJson) return `nullif((${payload}::jsonb -> ${key}), 'null'::jsonb)::${a.type}`;
  if (value === null) return `null::${a.type}`;
  if (a.isArray && a.elementType) {
    if (!Array.isArray(value) || value.some((v) => v !== null && typeof v === 'object'))
      throw new RestError(400, '22P02', `argument ${a.name} must be a list of ${a.elementType} values`);
    return `array(select jsonb_array_elements_text(${payload}::jsonb -> ${key}))::${a.elementType}[]`;
  }
  if (typeof value === 'object')
    throw new RestError(400, '22P02', `argument ${a.name} must be a single ${a.type} value`);
  return `(${payload}::jsonb ->> ${key})::${a.type}`;
}
