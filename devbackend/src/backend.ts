import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { App } from './app.js';
import { hashPassword } from './auth/passwords.js';
import { TokenIssuer } from './auth/tokens.js';
import type { Config } from './config.js';
import { FaultRules } from './control/faults.js';
import { RequestLog } from './control/request-log.js';
import { asService } from './db/as-caller.js';
import { loadCatalog } from './db/catalog.js';
import type { Engine } from './db/engine.js';
import { migrate } from './db/migrate.js';
import { openPgliteDir, openPgliteMemory } from './db/pglite-engine.js';
import { Pipeline } from './functions/pipeline.js';
import { ScriptedModel } from './functions/scripted-model.js';
import { RealtimeHub } from './realtime/hub.js';
import { listen, listenWhileStarting, type Running } from './server.js';

export const DEMO = {
  email: 'demo@ondrel.test',
  orgId: '00000000-0000-4000-8000-00000000a001',
  userId: '00000000-0000-4000-8000-00000000d001',
};

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const MIGRATIONS = path.join(ROOT, 'migrations');
const SNAPSHOTS = path.join(ROOT, '.data');

export interface Backend {
  app: App;
  /** The line printed once the server accepts requests. */
  announcement: Record<string, unknown>;
  stop(): Promise<void>;
}

export async function startBackend(config: Config): Promise<Backend> {
  const made = await makeApp(config);
  let running: Running;
  try {
    running = await listen(made.app, config.port);
  } catch (e) {
    await made.close();
    throw e;
  }
  return served(made, running);
}

/** A backend that listens before its database is open; `ready` settles once it answers requests. */
export interface StartingBackend {
  announcement: Record<string, unknown>;
  ready: Promise<Backend>;
  stop(): Promise<void>;
}

/** How long a request that comes while the backend starts waits for it. */
const STARTING_WAIT_MS = 30_000;
/** How long a stop waits for a start still under way. */
const STOP_WAIT_MS = 10_000;

const after = (ms: number) => new Promise<void>((r) => setTimeout(r, ms).unref());

/**
 * Listens at once and opens the database meanwhile, so that a program started beside it need not wait
 * for the engine: its first requests wait for the start (at most STARTING_WAIT_MS) and are then served.
 */
export async function startListeningFirst(config: Config): Promise<StartingBackend> {
  let settle!: { resolve: (a: App) => void; reject: (e: unknown) => void };
  const appReady = new Promise<App>((resolve, reject) => (settle = { resolve, reject }));
  const running = await listenWhileStarting(appReady, config.port, STARTING_WAIT_MS);
  const ready = makeApp(config).then(
    (made) => {
      const backend = served(made, running);
      settle.resolve(backend.app);
      return backend;
    },
    (e) => {
      settle.reject(e);
      throw e;
    },
  );
  ready.catch(() => undefined);
  return {
    announcement: announcementOf(config, running.url),
    ready,
    async stop() {
      // A start still opening the database is waited for a while, so that a data folder is closed cleanly.
      const settled = await Promise.race([ready.catch(() => null), after(STOP_WAIT_MS).then(() => null)]);
      if (settled) await settled.stop();
      else await running.stop();
    },
  };
}

interface MadeApp {
  app: Omit<App, 'url'> & { url?: string };
  close(): Promise<void>;
}

/** The engine opened and migrated, the demo account's password set, every service made. */
async function makeApp(config: Config): Promise<MadeApp> {
  // The demo password's hash takes a while of its own (on the thread pool): made while the engine opens.
  const hashing = hashPassword(config.demoPassword);
  hashing.catch(() => undefined);
  // The PostgreSQL client is loaded only for a server: loading it took a quarter of a second of every start.
  const engine: Engine = config.databaseUrl
    ? await (await import('./db/pg-engine.js')).openPgServer(config.databaseUrl)
    : config.dataDir
      ? await openPgliteDir(config.dataDir, MIGRATIONS)
      : await openPgliteMemory(MIGRATIONS, SNAPSHOTS);
  try {
    await migrate(engine, MIGRATIONS);
    const hash = await hashing;
    await asService(engine, (tx) => tx.query('update auth.users set password_hash = $2 where id = $1::uuid', [DEMO.userId, hash]));
    const catalog = await loadCatalog(engine);
    const realtime = new RealtimeHub();
    const app: Omit<App, 'url'> & { url?: string } = {
      config,
      tokens: new TokenIssuer(config.jwtSecret, '', config.accessTokenTtlSeconds),
      engine,
      catalog,
      settings: { signupEnabled: true, autoConfirm: true, fileRowDelayMs: 0 },
      mail: [],
      realtime,
      model: Object.assign(new ScriptedModel(), { strict: config.modelStrict }),
      pipeline: new Pipeline(engine, realtime),
      faults: new FaultRules(),
      requests: new RequestLog(),
      demo: { ...DEMO, password: config.demoPassword },
    };
    return {
      app,
      async close() {
        await app.pipeline.idle();
        await engine.close();
      },
    };
  } catch (e) {
    await engine.close().catch(() => undefined);
    throw e;
  }
}

function served(made: MadeApp, running: Running): Backend {
  const app = made.app;
  app.url = running.url;
  app.tokens.issuer = `${running.url}/auth/v1`;
  return {
    app: app as App,
    announcement: announcementOf(app.config, running.url),
    async stop() {
      await running.stop();
      await made.close();
    },
  };
}

function announcementOf(config: Config, url: string): Record<string, unknown> {
  return {
    url,
    publishableKey: config.publishableKey,
    jwtSecret: config.jwtSecret,
    demo: { email: DEMO.email, password: config.demoPassword, orgId: DEMO.orgId, userId: DEMO.userId },
  };
}
