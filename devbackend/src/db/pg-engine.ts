import pg from 'pg';
import type { Engine, QueryResult, Tx } from './engine.js';

/** A PostgreSQL server reached through `url` (DATABASE_URL). A server that takes the connection and never
 * answers fails the start after `connectTimeoutMs` instead of holding it forever. */
export async function openPgServer(url: string, connectTimeoutMs = 10_000): Promise<Engine> {
  const pool = new pg.Pool({ connectionString: url, max: 8, connectionTimeoutMillis: connectTimeoutMs });
  // Check the connection now so that a wrong URL fails the start, not the first request.
  const probe = await pool.connect();
  probe.release();
  return {
    async transaction<T>(fn: (tx: Tx) => Promise<T>): Promise<T> {
      const client = await pool.connect();
      const tx: Tx = {
        async query(sql: string, params: unknown[] = []): Promise<QueryResult> {
          const r = await client.query(sql, params as unknown[]);
          return { rows: r.rows, rowCount: r.rowCount ?? r.rows.length };
        },
      };
      try {
        await client.query('begin');
        const out = await fn(tx);
        await client.query('commit');
        return out;
      } catch (e) {
        await client.query('rollback').catch(() => undefined);
        throw e;
      } finally {
        client.release();
      }
    },
    async exec(sql: string): Promise<void> {
      await pool.query(sql);
    },
    close: () => pool.end(),
  };
}
