import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import type { Engine } from './engine.js';

/**
 * Applies every migrations/NNN_*.sql not applied yet, in name order, each in its own transaction. A
 * database that has them all is told so by one query, and nothing else runs.
 */
export async function migrate(engine: Engine, dir: string): Promise<string[]> {
  const files = (await readdir(dir)).filter((n) => /^\d+_[a-z0-9_]+\.sql$/.test(n)).sort();
  const already = await appliedMigrations(engine);
  if (already && files.every((n) => already.has(n))) return [];
  await engine.exec(
    'create table if not exists public.devbackend_migrations (name text primary key, applied_at timestamptz not null default now())',
  );
  await engine.exec('revoke all on public.devbackend_migrations from public');
  const applied: string[] = [];
  for (const name of files) {
    const sql = await readFile(path.join(dir, name), 'utf8');
    const done = await engine.transaction(async (tx) => {
      const seen = await tx.query('select 1 from public.devbackend_migrations where name = $1', [name]);
      if (seen.rows.length > 0) return false;
      for (const statement of splitStatements(sql)) await tx.query(statement);
      await tx.query('insert into public.devbackend_migrations (name) values ($1)', [name]);
      return true;
    });
    if (done) applied.push(name);
  }
  return applied;
}

/** The names of the migrations applied, or null when the database has no record of any. */
async function appliedMigrations(engine: Engine): Promise<Set<string> | null> {
  return engine.transaction(async (tx) => {
    const table = await tx.query("select to_regclass('public.devbackend_migrations') is not null as present");
    if (table.rows[0]?.present !== true) return null;
    const r = await tx.query('select name from public.devbackend_migrations');
    return new Set(r.rows.map((row) => String(row.name)));
  });
}

/**
 * Splits a script at top-level semicolons, keeping dollar-quoted bodies, quoted texts and comments whole,
 * so each statement can run through the parameterised query path inside one transaction.
 */
export function splitStatements(sql: string): string[] {
  const out: string[] = [];
  let start = 0;
  let i = 0;
  while (i < sql.length) {
    const c = sql[i];
    if (c === '-' && sql[i + 1] === '-') {
      const nl = sql.indexOf('\n', i);
      i = nl < 0 ? sql.length : nl + 1;
    } else if (c === "'" || c === '"') {
      const close = sql.indexOf(c, i + 1);
      i = close < 0 ? sql.length : close + 1;
    } else if (c === '$') {
      const m = /^\$[A-Za-z_]*\$/.exec(sql.slice(i));
      if (m) {
        const close = sql.indexOf(m[0], i + m[0].length);
        i = close < 0 ? sql.length : close + m[0].length;
      } else i++;
    } else if (c === ';') {
      const s = sql.slice(start, i).trim();
      if (stripComments(s)) out.push(s);
      start = ++i;
    } else i++;
  }
  const tail = sql.slice(start).trim();
  if (stripComments(tail)) out.push(tail);
  return out;
}

function stripComments(s: string): string {
  return s.replace(/--[^\n]*/g, '').trim();
}
