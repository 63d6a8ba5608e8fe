import type { Identity } from '../http/identity.js';
import type { Engine, Tx } from './engine.js';

/**
 * Runs `fn` in a transaction under the caller's database role with its JWT claims set, the way the
 * hosted REST layer does, so that row-level security decides every row.
 */
export function asCaller<T>(engine: Engine, who: Identity, fn: (tx: Tx) => Promise<T>): Promise<T> {
  const role = who.role === 'authenticated' ? 'authenticated' : 'anon';
  return engine.transaction(async (tx) => {
    await tx.query(
      "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), set_config('TimeZone', 'UTC', true)",
      [role, JSON.stringify(who.claims)],
    );
    return fn(tx);
  });
}

/** Runs `fn` as the service itself (the pipeline, auth and control paths), bypassing row-level security. */
export function asService<T>(engine: Engine, fn: (tx: Tx) => Promise<T>): Promise<T> {
  return engine.transaction(async (tx) => {
    await tx.query("select set_config('TimeZone', 'UTC', true)");
    return fn(tx);
  });
}
