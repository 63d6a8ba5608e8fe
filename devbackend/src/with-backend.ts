import { spawn, type ChildProcess } from 'node:child_process';
import { constants as osConstants } from 'node:os';
import { tellLauncherAnswering } from './answering.js';
import { loadConfig, UsageError } from './config.js';
import { pgliteModule } from './db/pglite-module.js';

/**
 * Runs one command with a stand-in backend beside it: the command gets its address, key and demo account
 * in the environment, and the backend stops when the command ends. The command starts as soon as the
 * backend listens, while its database opens: a program shows its first view meanwhile, and a request it
 * makes before the database is open waits for it. A backend that cannot start stops the command.
 */
async function main(): Promise<void> {
  const argv = process.argv.slice(2);
  const split = argv.indexOf('--');
  if (split < 0 || split === argv.length - 1) {
    console.error('usage: devbackend/with-backend [start options] -- COMMAND [ARGS...]');
    process.exit(2);
  }
  let config;
  try {
    config = loadConfig(argv.slice(0, split), process.env);
  } catch (e) {
    if (e instanceof UsageError) {
      console.error(e.message);
      process.exit(2);
    }
    throw e;
  }
  // The embedded engine's module compiles on other threads while the rest of the stand-in loads.
  if (!config.databaseUrl) void pgliteModule();
  const { startListeningFirst } = await import('./backend.js');
  const backend = await startListeningFirst(config);
  const a = backend.announcement as { url: string; publishableKey: string; demo: Record<string, string> };
  console.error(`[devbackend] ${a.url} — sign in as ${a.demo.email} / ${a.demo.password}`);
  const [cmd, ...args] = argv.slice(split + 1);
  // A stop request (Ctrl+C reaches the whole process group) goes to the command, which ends in its own
  // time; this process then stops the backend and ends quietly with the command's status. The handlers are
  // in place before the command starts, so a request that comes at once is never the default end.
  const stopRequests = new Set<NodeJS.Signals>();
  let child: ChildProcess | undefined;
  const forward = (signal: NodeJS.Signals) => () => {
    stopRequests.add(signal);
    child?.kill(signal);
  };
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP'] as const) process.on(signal, forward(signal));
  child = spawn(cmd, args, {
    stdio: 'inherit',
    env: {
      ...process.env,
      DEVBACKEND_URL: a.url,
      DEVBACKEND_PUBLISHABLE_KEY: a.publishableKey,
      DEVBACKEND_DEMO_EMAIL: a.demo.email,
      DEVBACKEND_DEMO_PASSWORD: a.demo.password,
      DEVBACKEND_DEMO_ORG_ID: a.demo.orgId,
      VITE_SUPABASE_URL: a.url,
      VITE_SUPABASE_PUBLISHABLE_KEY: a.publishableKey,
      // The program ends when this process does, even when this one is killed outright.
      ONDREL_END_WITH_PARENT: '1',
    },
  });
  const started = child;
  const ended = new Promise<number>((resolve) => {
    started.on('error', (e) => {
      console.error(`devbackend/with-backend: ${cmd}: ${e.message}`);
      resolve(127);
    });
    started.on('exit', (c, signal) => resolve(exitStatus(c, signal, stopRequests)));
  });
  const failed = backend.ready.then(
    () => {
      tellLauncherAnswering();
      return null;
    },
    (e: unknown) => e as Error,
  );
  const first = await Promise.race([ended.then((code) => ({ code })), failed.then((error) => ({ error }))]);
  if ('error' in first && first.error) {
    console.error(`devbackend: could not start: ${first.error.stack ?? first.error}`);
    started.kill('SIGTERM');
    await Promise.race([ended, new Promise((r) => setTimeout(r, 5000))]);
    await backend.stop().catch(() => undefined);
    process.exit(1);
  }
  const code = await ended;
  await backend.stop();
  process.exit(code);
}

/** The command's status; ended by a stop request that it was asked to follow, it ended as asked (0). */
function exitStatus(code: number | null, signal: NodeJS.Signals | null, stopRequests: Set<NodeJS.Signals>): number {
  if (code !== null) return code;
  if (signal === null) return 1;
  if (stopRequests.has(signal)) return 0;
  return 128 + (osConstants.signals[signal] ?? 0);
}

main().catch((e) => {
  console.error(`devbackend: ${(e as Error).stack ?? e}`);
  process.exit(1);
});
