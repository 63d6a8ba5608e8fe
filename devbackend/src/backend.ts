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
import { openPgServer } from './db/pg-engine.js';
import { openPgliteDir, openPgliteMemory } from './db/pglite-engine.js';
import { Pipeline } from './functions/pipeline.js';
import { ScriptedModel } from './functions/scripted-model.js';
import { RealtimeHub } from './realtime/hub.js';
import { listen } from './server.js';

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
  // The demo password's hash takes a while of its own (on the thread pool): made while the engine opens.
  const hashing = hashPassword(config.demoPassword);
  hashing.catch(() => undefined);
  const engine: Engine = config.databaseUrl
    ? await openPgServer(config.databaseUrl)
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
    const running = await listen(app as App, config.port);
    app.url = running.url;
    app.tokens.issuer = `${running.url}/auth/v1`;
    const full = app as App;
    return {
      app: full,
      announcement: {
        url: running.url,
        publishableKey: config.publishableKey,
        jwtSecret: config.jwtSecret,
        demo: { email: DEMO.email, password: config.demoPassword, orgId: DEMO.orgId, userId: DEMO.userId },
      },
      async stop() {
        await running.stop();
        await full.pipeline.idle();
        await engine.close();
      },
    };
  } catch (e) {
    await engine.close().catch(() => undefined);
    throw e;
  }
}
