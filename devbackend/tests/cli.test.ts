import assert from 'node:assert/strict';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer, type AddressInfo, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';

// The launcher the start and with-backend scripts run (the bundle with its code cache).
const LAUNCH = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../src/launch.cjs');
const MAIN = [LAUNCH, 'main'];

function start(args: string[], env: NodeJS.ProcessEnv = {}): Promise<{ child: ChildProcess; line: any; rest: string[] }> {
  const child = spawn(process.execPath, [...MAIN, ...args], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout! });
  const rest: string[] = [];
  return new Promise((resolve, reject) => {
    let first: any = null;
    lines.on('line', (l) => {
      if (first === null) {
        first = JSON.parse(l);
        resolve({ child, line: first, rest });
      } else rest.push(l);
    });
    child.on('exit', (code) => first === null && reject(new Error(`exited with ${code} before announcing`)));
  });
}

function stop(child: ChildProcess): Promise<number | null> {
  return new Promise((resolve) => {
    child.on('exit', (code) => resolve(code));
    child.kill('SIGTERM');
  });
}

describe('devbackend start', () => {
  test('announces one JSON line once it accepts requests, with fresh secrets each start', async () => {
    const a = await start(['--port', '0', '--test']);
    const b = await start(['--port', '0']);
    try {
      for (const { line } of [a, b]) {
        assert.deepEqual(Object.keys(line), ['url', 'publishableKey', 'jwtSecret', 'demo']);
        assert.match(line.url, /^http:\/\/127\.0\.0\.1:\d+$/);
        assert.deepEqual(Object.keys(line.demo), ['email', 'password', 'orgId', 'userId']);
        assert.ok(line.jwtSecret.length >= 32);
      }
      assert.notEqual(a.line.jwtSecret, b.line.jwtSecret);
      assert.notEqual(a.line.demo.password, b.line.demo.password);
      assert.notEqual(a.line.publishableKey, b.line.publishableKey);

      const signIn = await fetch(`${a.line.url}/auth/v1/token?grant_type=password`, {
        method: 'POST',
        headers: { apikey: a.line.publishableKey, 'Content-Type': 'application/json' },
        body: JSON.stringify({ email: a.line.demo.email, password: a.line.demo.password }),
      });
      assert.equal(signIn.status, 200);
      assert.equal((await fetch(`${a.line.url}/__control/health`)).status, 200);
      assert.equal((await fetch(`${b.line.url}/__control/health`)).status, 404, 'no control API without --test');
    } finally {
      assert.equal(await stop(a.child), 0);
      assert.equal(await stop(b.child), 0);
    }
    assert.deepEqual(a.rest, []);
  });

  test('secrets given in the environment are used', async () => {
    const env = {
      DEVBACKEND_JWT_SECRET: 'x'.repeat(40),
      DEVBACKEND_PUBLISHABLE_KEY: 'sb_publishable_fixed',
      DEVBACKEND_DEMO_PASSWORD: 'demo-password-from-env',
    };
    const s = await start(['--port', '0'], env);
    try {
      assert.equal(s.line.jwtSecret, env.DEVBACKEND_JWT_SECRET);
      assert.equal(s.line.publishableKey, env.DEVBACKEND_PUBLISHABLE_KEY);
      assert.equal(s.line.demo.password, env.DEVBACKEND_DEMO_PASSWORD);
    } finally {
      await stop(s.child);
    }
  });

  test('a data folder keeps the database between starts, with a fresh demo password each time', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'devbackend-data-'));
    try {
      const first = await start(['--port', '0', '--test', '--data-dir', dir]);
      try {
        const made = await fetch(`${first.line.url}/__control/users`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ email: 'kept@ondrel.test', password: 'kept-password' }),
        });
        assert.equal(made.status, 200);
      } finally {
        assert.equal(await stop(first.child), 0);
      }
      const second = await start(['--port', '0', '--data-dir', dir]);
      try {
        const signIn = (email: string, password: string) =>
          fetch(`${second.line.url}/auth/v1/token?grant_type=password`, {
            method: 'POST',
            headers: { apikey: second.line.publishableKey, 'Content-Type': 'application/json' },
            body: JSON.stringify({ email, password }),
          });
        assert.equal((await signIn('kept@ondrel.test', 'kept-password')).status, 200);
        assert.equal((await signIn(second.line.demo.email, second.line.demo.password)).status, 200);
        assert.equal((await signIn(first.line.demo.email, first.line.demo.password)).status, 400);
      } finally {
        assert.equal(await stop(second.child), 0);
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('a port in use is reported plainly', async () => {
    const first = await start(['--port', '0']);
    try {
      const port = new URL(first.line.url).port;
      const r = spawnSync(process.execPath, [...MAIN, '--port', port], { encoding: 'utf8' });
      assert.equal(r.status, 1);
      assert.equal(r.stdout, '');
      assert.match(r.stderr, new RegExp(`port ${port} on 127\\.0\\.0\\.1 is in use`));
    } finally {
      await stop(first.child);
    }
  });

  for (const args of [['--port'], ['--port', 'x'], ['--port', '70000'], ['--bogus'], ['--token-ttl', '0']]) {
    test(`refuses ${args.join(' ')} with a usage message`, () => {
      const r = spawnSync(process.execPath, [...MAIN, ...args], { encoding: 'utf8' });
      assert.equal(r.status, 2);
      assert.equal(r.stdout, '');
      assert.match(r.stderr, /usage|must be/);
    });
  }
});

describe('devbackend with-backend', () => {
  const WITH = [LAUNCH, 'with-backend'];

  test('the command reaches the backend through its environment, and its exit status is kept', () => {
    const script =
      'const r = await fetch(process.env.DEVBACKEND_URL + "/auth/v1/token?grant_type=password", {method: "POST", ' +
      'headers: {apikey: process.env.VITE_SUPABASE_PUBLISHABLE_KEY, "Content-Type": "application/json"}, ' +
      'body: JSON.stringify({email: process.env.DEVBACKEND_DEMO_EMAIL, password: process.env.DEVBACKEND_DEMO_PASSWORD})}); ' +
      'process.exit(r.status === 200 && process.env.VITE_SUPABASE_URL === process.env.DEVBACKEND_URL ? 7 : 1);';
    const r = spawnSync(process.execPath, [...WITH, '--port', '0', '--', process.execPath, '--input-type=module', '-e', script], {
      encoding: 'utf8',
    });
    assert.equal(r.status, 7, r.stderr);
  });

  test('a backend that cannot start stops the command that started beside it, and says why', async () => {
    // A "database" that takes the connection and drops it once the command has started, so that the start
    // fails after the command is under way whatever the machine's speed.
    const held = new Set<Socket>();
    const server = createServer((socket) => held.add(socket));
    const port = await new Promise<number>((resolve) => server.listen(0, '127.0.0.1', () => resolve((server.address() as AddressInfo).port)));
    const child = spawn(process.execPath, [...WITH, '--port', '0', '--', 'bash', '-c', 'echo started; exec sleep 30'], {
      env: { ...process.env, DATABASE_URL: `postgres://nobody@127.0.0.1:${port}/none` },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout!.on('data', (d) => {
      stdout += d;
      if (!stdout.startsWith('started')) return;
      for (const socket of held) socket.destroy();
      server.close();
    });
    child.stderr!.on('data', (d) => (stderr += d));
    const code = await new Promise<number | null>((resolve) => child.on('exit', (c) => resolve(c)));
    server.close();
    assert.equal(code, 1, stderr);
    assert.equal(stdout, 'started\n');
    // Refused, reset or dropped, depending on whether the stand-in asked before the command's line came and
    // whether its first packet was still unread when the socket was destroyed.
    assert.match(stderr, /devbackend: could not start: .*(ECONNREFUSED|ECONNRESET|Connection terminated)/);
  });

  test('without a command it explains its use', () => {
    const r = spawnSync(process.execPath, [...WITH, '--port', '0'], { encoding: 'utf8' });
    assert.equal(r.status, 2);
    assert.match(r.stderr, /usage/);
  });
});

describe('devbackend with-backend and stop requests', () => {
  const WITH = [LAUNCH, 'with-backend'];

  function run(command: string): { child: ChildProcess; stderr: string[]; ready: Promise<void>; ended: Promise<number | null> } {
    const child = spawn(process.execPath, [...WITH, '--port', '0', '--', 'bash', '-c', command], { stdio: ['ignore', 'pipe', 'pipe'] });
    const stderr: string[] = [];
    child.stderr!.on('data', (d) => stderr.push(String(d)));
    const ready = new Promise<void>((resolve) => child.stdout!.on('data', (d) => String(d).includes('ready') && resolve()));
    const ended = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));
    return { child, stderr, ready, ended };
  }

  for (const [name, command] of [
    ['a command that ends on the signal', 'echo ready; exec sleep 30'],
    ['a command that ends by itself on the signal', 'sleep 30 & s=$!; trap "kill $s; exit 0" INT TERM; echo ready; wait'],
  ] as const) {
    test(`Ctrl+C (SIGINT) ends ${name}, the backend and itself quietly with status 0`, async () => {
      const r = run(command);
      await r.ready;
      r.child.kill('SIGINT');
      assert.equal(await r.ended, 0);
      assert.deepEqual(r.stderr.join('').trim().split('\n').filter((l) => !l.startsWith('[devbackend] ')), []);
    });
  }

  test('the command is asked to end with it, and a command killed from outside keeps its signal status', async () => {
    const r = run('[ "$ONDREL_END_WITH_PARENT" = 1 ] && echo ready; exec sleep 30');
    await r.ready;
    spawnSync('pkill', ['-KILL', '-P', String(r.child.pid)]);
    assert.equal(await r.ended, 128 + 9);
  });
});
