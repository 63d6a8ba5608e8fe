// A warm `make run`, phase by phase, on the real clock: the recipe of the Makefile's `run` target as
// `make -n` prints it, each command timed as it runs (dependencies, CMake's configure, the build), then
// what `scripts/run-demo` does: the stand-in started by `devbackend/with-backend` until it starts its
// command (it does so once it listens) and until it first answers, and the program until its page marks
// the sign-in form painted. The program is started through
// WebKitWebDriver (with --automation, by a wrapper that notes its exec time) so the page's own timeline can
// be read; everything else is the command `make run` itself runs. The first round warms everything and is
// not counted. Run it where `make run` has run once, with a display (under xvfb-run -a):
//
//   xvfb-run -a node bench/make_run_bench.mjs [rounds] [MAKE VARIABLE=VALUE ...]
//
// Each round prints its phases; the last lines are the medians and the total (goal: 3 s to the form).
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const rounds = /^\d+$/.test(args[0] ?? '') ? Math.max(1, Number(args.shift())) : 5;
const makeVars = args;
const FORM_TIMEOUT_MS = 60_000;
// Another tree's launcher (MAKE_RUN_BENCH_WITH_BACKEND=/path/devbackend/with-backend), to set an older
// stand-in's figures beside this one's on the same machine at the same time.
const WITH_BACKEND = process.env.MAKE_RUN_BENCH_WITH_BACKEND || path.join(ROOT, 'devbackend/with-backend');

const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The commands of the `run` recipe, continuation lines joined. */
function recipe() {
  const text = execFileSync('make', ['-n', '--no-print-directory', 'run', ...makeVars], { cwd: ROOT, encoding: 'utf8' });
  const lines = [];
  let current = '';
  for (const line of text.split('\n')) {
    current += line;
    if (current.endsWith('\\')) current = current.slice(0, -1) + ' ';
    else {
      // `make -n` prints the recipe's quiet comments too: they run nothing.
      if (current.trim() && !current.trim().startsWith('#')) lines.push(current.trim());
      current = '';
    }
  }
  const last = lines.pop() ?? '';
  // The last command runs the demo (and, after `||`, explains a program ended by a signal).
  const m = /^scripts\/run-demo\s+(\S+)/.exec(last);
  if (!m) throw new Error(`the run recipe no longer ends in scripts/run-demo: ${last}`);
  return { steps: lines, buildDir: path.resolve(ROOT, m[1]) };
}

function phaseName(command) {
  if (command.startsWith('scripts/install-deps')) return 'dependencies';
  if (command.startsWith('scripts/configure') || / -S /.test(command)) return 'cmake configure';
  if (command.startsWith('cmake --build')) return 'cmake --build (ninja)';
  return command.slice(0, 40);
}

function run(command, extraEnv = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn('/bin/bash', ['-c', command], { cwd: ROOT, env: { ...process.env, ...extraEnv }, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (out += d));
    child.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`${command} ended with ${code}:\n${out}`))));
  });
}

function cached(buildDir, name) {
  const m = new RegExp(`^${name}:[A-Z]*=(.*)$`, 'm').exec(readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8'));
  return m ? m[1] : '';
}

function freePort() {
  return new Promise((resolve) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function webdriver(base, method, url, body) {
  const res = await fetch(base + url, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(120_000),
  });
  const answer = await res.json();
  if (!res.ok) throw new Error(`WebDriver ${method} ${url}: ${res.status} ${JSON.stringify(answer)}`);
  return answer.value;
}

const TIMELINE = `
  const form = performance.getEntriesByName('sign-in-form-painted')[0];
  return form ? performance.timeOrigin + form.startTime : null;`;

/**
 * Runs inside `with-backend` (so with the environment `scripts/run-demo` gives the program): starts the
 * program through WebKitWebDriver and prints the exec time and the time the form was painted.
 */
async function drive(binary, work) {
  // with-backend starts this as soon as the stand-in listens; its first answer marks it ready (a request
  // that comes earlier waits for the start).
  const answered = fetch(`${process.env.DEVBACKEND_URL}/auth/v1/settings`, {
    headers: { apikey: process.env.DEVBACKEND_PUBLISHABLE_KEY ?? '' },
    signal: AbortSignal.timeout(FORM_TIMEOUT_MS),
  }).then((res) => {
    if (!res.ok) throw new Error(`the stand-in answered ${res.status}`);
    return now();
  });
  answered.catch(() => undefined);
  const stamp = path.join(work, 'exec-ns');
  const wrapper = path.join(work, 'exec-stamped');
  writeFileSync(wrapper, `#!/bin/sh\ndate +%s%N > '${stamp}'\nexec '${binary}' "$@"\n`);
  chmodSync(wrapper, 0o755);
  const port = await freePort();
  const driver = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  try {
    for (let i = 0; ; i++) {
      try {
        if ((await webdriver(base, 'GET', '/status')).ready) break;
      } catch {
        /* not listening yet */
      }
      if (i > 200) throw new Error('WebKitWebDriver did not start');
      await sleep(50);
    }
    const session = await webdriver(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: wrapper, args: ['--automation'] } } },
    });
    const id = session.sessionId;
    const deadline = Date.now() + FORM_TIMEOUT_MS;
    let form = null;
    while (form === null) {
      form = await webdriver(base, 'POST', `/session/${id}/execute/sync`, { script: TIMELINE, args: [] });
      if (form === null && Date.now() > deadline) throw new Error(`the sign-in form was not painted within ${FORM_TIMEOUT_MS} ms`);
      if (form === null) await sleep(20);
    }
    const exec = Number(readFileSync(stamp, 'utf8').trim()) / 1e6;
    const ready = await answered;
    await webdriver(base, 'DELETE', `/session/${id}`).catch(() => undefined);
    process.stdout.write(JSON.stringify({ exec, form, ready }) + '\n');
  } finally {
    driver.kill('SIGTERM');
  }
}

async function round(steps, buildDir, env, work) {
  const phases = [];
  // Not counted in the total: the stand-in's package and compile check, which with-backend runs again
  // (inside "stand-in listening").
  const s0 = now();
  await run('devbackend/setup', env);
  const setupMs = now() - s0;
  const start = now();
  // make itself: reading the Makefile and working out the recipe, what `./make.sh run` costs before the
  // first command.
  await run(['make', '-n', '--no-print-directory', 'run', ...makeVars].map((a) => `'${a.replaceAll("'", "'\\''")}'`).join(' ') + ' >/dev/null', env);
  phases.push(['make itself', now() - start]);
  for (const command of steps) {
    const t0 = now();
    await run(command, env);
    phases.push([phaseName(command), now() - t0]);
  }
  // What scripts/run-demo does, with the program started by the driver instead of exec'd.
  const origin = cached(buildDir, 'ONDREL_DEV_BACKEND_ORIGIN');
  const key = cached(buildDir, 'ONDREL_DEV_BACKEND_KEY');
  const portArgs = origin ? ['--port', origin.split(':').pop()] : [];
  const readyStamp = path.join(work, 'ready-ns');
  const t0 = now();
  const out = await new Promise((resolve, reject) => {
    const child = spawn(
      WITH_BACKEND,
      // The shell notes when with-backend starts its command, before the driver's own start.
      [...portArgs, '--', '/bin/sh', '-c', `date +%s%N > '${readyStamp}'; exec "$0" "$@"`, process.execPath,
        fileURLToPath(import.meta.url), '--drive', path.join(buildDir, 'ondrel'), work],
      { cwd: ROOT, env: { ...env, DEVBACKEND_PUBLISHABLE_KEY: key || env.DEVBACKEND_PUBLISHABLE_KEY || '' }, stdio: ['ignore', 'pipe', 'pipe'] },
    );
    let text = '';
    let err = '';
    child.stdout.on('data', (d) => (text += d));
    child.stderr.on('data', (d) => (err += d));
    child.on('exit', (code) => (code === 0 ? resolve(text) : reject(new Error(`with-backend ended with ${code}:\n${err}`))));
  });
  const { exec, form, ready } = JSON.parse(out.trim().split('\n').pop());
  const commandAt = Number(readFileSync(readyStamp, 'utf8').trim()) / 1e6;
  phases.push(['stand-in listening, command started', commandAt - t0]);
  phases.push(['stand-in ready (first answer)', ready - t0]);
  phases.push(['driver until exec', exec - commandAt]);
  phases.push(['program exec to sign-in form', form - exec]);
  // The driver's own start is no part of `make run`: the total counts from the command to the form
  // without it.
  const total = form - start - (exec - commandAt);
  phases.push(['(devbackend/setup check, within listening)', setupMs]);
  return { phases, total };
}

async function main() {
  if (args[0] === '--drive') {
    await drive(args[1], args[2]);
    process.exit(0); // the driver's idle connections would hold the round up
  }
  if (!process.env.DISPLAY) throw new Error('no display: run under xvfb-run -a');
  const { steps, buildDir } = recipe();
  const work = mkdtempSync(path.join(tmpdir(), 'make-run-bench-'));
  for (const dir of ['data', 'cache', 'tmp']) mkdirSync(path.join(work, dir));
  // A session bus of its own, there before the program starts as on a desktop.
  let bus = null;
  const env = { ...process.env, XDG_DATA_HOME: path.join(work, 'data'), XDG_CACHE_HOME: path.join(work, 'cache'), NO_AT_BRIDGE: '1' };
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) {
    const socket = path.join(work, 'session-bus');
    bus = spawn('/usr/bin/dbus-daemon', ['--session', '--nofork', '--nopidfile', `--address=unix:path=${socket}`], { stdio: 'ignore' });
    env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${socket}`;
    for (let i = 0; i < 500; i++) {
      try {
        readFileSync(socket);
      } catch (e) {
        if (e.code === 'ENOENT') {
          await sleep(20);
          continue;
        }
      }
      break;
    }
  }
  try {
    console.log(`load average before: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
    const all = new Map();
    const totals = [];
    for (let r = 0; r <= rounds; r++) {
      const { phases, total } = await round(steps, buildDir, env, work);
      if (r === 0) continue; // warms the profile, the build and the snapshot
      console.log(`round ${r}: ${phases.map(([n, ms]) => `${n} ${ms.toFixed(0)}`).join(', ')}; total ${total.toFixed(0)} ms`);
      for (const [n, ms] of phases) all.set(n, [...(all.get(n) ?? []), ms]);
      totals.push(total);
    }
    const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    console.log(`medians of ${rounds} rounds, ms:`);
    for (const [n, v] of all) console.log(`  ${n.padEnd(32)} ${median(v).toFixed(0).padStart(6)}  (${Math.min(...v).toFixed(0)} to ${Math.max(...v).toFixed(0)})`);
    console.log(`load average after: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
    console.log(`warm make run to the sign-in form, median: ${median(totals).toFixed(0)} ms (goal <= 3000)`);
  } finally {
    bus?.kill('SIGTERM');
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`make_run_bench: ${e.stack ?? e}`);
  process.exit(1);
});
