import { randomBytes } from 'node:crypto';

/** Settings of one run. Secrets come from the environment or are made fresh at every start. */
export interface Config {
  port: number;
  testMode: boolean;
  databaseUrl: string | null;
  dataDir: string | null;
  jwtSecret: string;
  publishableKey: string;
  demoPassword: string;
  accessTokenTtlSeconds: number;
  /** Largest request body accepted, in bytes. */
  bodyLimit: number;
  /** A real model behind the proxy (DEVBACKEND_MODEL_URL and DEVBACKEND_MODEL_KEY), or null. */
  provider: { url: string; key: string; modelId: string | null; stallMs: number } | null;
  /** The model proxy refuses histories a provider would refuse (DEVBACKEND_MODEL_STRICT=1). */
  modelStrict: boolean;
}

export class UsageError extends Error {}

const USAGE = 'usage: devbackend/start [--port P] [--test] [--token-ttl SECONDS] [--data-dir DIR]';

export function loadConfig(argv: string[], env: NodeJS.ProcessEnv): Config {
  let port = env.DEVBACKEND_PORT ? parsePort(env.DEVBACKEND_PORT) : 54321;
  let testMode = false;
  let ttl = env.DEVBACKEND_TOKEN_TTL ? parsePositive(env.DEVBACKEND_TOKEN_TTL, 'DEVBACKEND_TOKEN_TTL') : 3600;
  let dataDir = env.DEVBACKEND_DATA_DIR || null;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => {
      const v = argv[++i];
      if (v === undefined) throw new UsageError(`${a} needs a value\n${USAGE}`);
      return v;
    };
    if (a === '--port') port = parsePort(next());
    else if (a === '--test') testMode = true;
    else if (a === '--token-ttl') ttl = parsePositive(next(), '--token-ttl');
    else if (a === '--data-dir') dataDir = next();
    else if (a === '--help' || a === '-h') throw new UsageError(USAGE);
    else throw new UsageError(`unknown argument ${a}\n${USAGE}`);
  }
  return {
    port,
    testMode,
    databaseUrl: env.DATABASE_URL || null,
    dataDir,
    jwtSecret: env.DEVBACKEND_JWT_SECRET || randomBytes(32).toString('base64url'),
    publishableKey: env.DEVBACKEND_PUBLISHABLE_KEY || 'sb_publishable_' + randomBytes(18).toString('base64url'),
    demoPassword: env.DEVBACKEND_DEMO_PASSWORD || randomBytes(12).toString('base64url'),
    accessTokenTtlSeconds: ttl,
    bodyLimit: 64 * 1024 * 1024,
    provider: providerFrom(env),
    modelStrict: env.DEVBACKEND_MODEL_STRICT === '1',
  };
}

function providerFrom(env: NodeJS.ProcessEnv): Config['provider'] {
  const url = env.DEVBACKEND_MODEL_URL;
  const key = env.DEVBACKEND_MODEL_KEY;
  if (!url && !key) return null;
  if (!url || !key) throw new UsageError('DEVBACKEND_MODEL_URL and DEVBACKEND_MODEL_KEY go together');
  if (!/^https?:\/\//.test(url)) throw new UsageError(`DEVBACKEND_MODEL_URL is not an http(s) address: ${url}`);
  return { url, key, modelId: env.DEVBACKEND_MODEL_ID || null, stallMs: 120_000 };
}

function parsePort(v: string): number {
  if (!/^\d{1,5}$/.test(v) || Number(v) > 65535) throw new UsageError(`not a port: ${v}\n${USAGE}`);
  return Number(v);
}

function parsePositive(v: string, what: string): number {
  if (!/^\d{1,9}$/.test(v) || Number(v) < 1) throw new UsageError(`${what} must be a positive number of seconds`);
  return Number(v);
}
