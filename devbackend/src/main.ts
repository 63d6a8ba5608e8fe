import { tellLauncherAnswering } from './answering.js';
import { loadConfig, UsageError } from './config.js';
import { pgliteModule } from './db/pglite-module.js';

async function main(): Promise<void> {
  let config;
  try {
    config = loadConfig(process.argv.slice(2), process.env);
  } catch (e) {
    if (e instanceof UsageError) {
      console.error(e.message);
      process.exit(2);
    }
    throw e;
  }
  // The embedded engine's module compiles on other threads while the rest of the stand-in loads.
  if (!config.databaseUrl) void pgliteModule();
  const { startBackend } = await import('./backend.js');
  let backend;
  try {
    backend = await startBackend(config);
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code === 'EADDRINUSE') {
      console.error(`devbackend: port ${config.port} on 127.0.0.1 is in use (--port 0 picks a free one)`);
      process.exit(1);
    }
    throw e;
  }
  process.stdout.write(JSON.stringify(backend.announcement) + '\n');
  tellLauncherAnswering();
  let stopping = false;
  const stop = () => {
    if (stopping) return;
    stopping = true;
    backend.stop().then(
      () => process.exit(0),
      () => process.exit(1),
    );
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((e) => {
  console.error(`devbackend: ${(e as Error).stack ?? e}`);
  process.exit(1);
});
