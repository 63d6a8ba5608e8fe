/** What the request handlers need of a PostgreSQL engine, embedded or a server. */
export interface QueryResult {
  rows: Record<string, unknown>[];
  rowCount: number;
}

export interface Tx {
  query(sql: string, params?: unknown[]): Promise<QueryResult>;
}

export interface Engine {
  /** Runs `fn` in one transaction; rolls back when it throws. */
  transaction<T>(fn: (tx: Tx) => Promise<T>): Promise<T>;
  /** Runs a script of several statements (migrations) without parameters. */
  exec(sql: string): Promise<void>;
  close(): Promise<void>;
}

/** A database error as the engines report it (SQLSTATE in `code`). */
export interface PgError extends Error {
  code?: string;
  detail?: string;
  hint?: string;
}

export function isPgError(e: unknown): e is PgError {
  return e instanceof Error && typeof (e as PgError).code === 'string' && /^[0-9A-Z]{5}$/.test((e as PgError).code!);
}
