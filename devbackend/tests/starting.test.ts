import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import type { App } from '../src/app.js';
import { listenWhileStarting, type Running } from '../src/server.js';
import { startTestBackend, type TestBackend } from './helpers.js';

/** A promise settled by hand. */
function deferred<T>() {
  let settle!: { resolve: (v: T) => void; reject: (e: unknown) => void };
  const promise = new Promise<T>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

describe('a backend that listens while it starts', () => {
  let started: TestBackend;
  before(async () => {
    started = await startTestBackend();
  });
  after(() => started.stop());

  /** Listens with the app given by hand and the bound's end given by hand. */
  async function listening() {
    const app = deferred<App>();
    const bound = deferred<void>();
    const running: Running = await listenWhileStarting(app.promise, 0, 30_000, () => bound.promise);
    const requestSeen = new Promise<void>((r) => running.server.once('request', () => r()));
    return { app, bound, running, requestSeen };
  }

  const settings = (running: Running) =>
    fetch(`${running.url}/auth/v1/settings`, { headers: { apikey: started.key } }).then(async (r) => ({ status: r.status, body: (await r.json()) as { message?: string } }));

  test('a request that comes before the app is made waits for it and is then served', async () => {
    const l = await listening();
    try {
      let answered = false;
      const answer = settings(l.running).finally(() => (answered = true));
      await l.requestSeen;
      await new Promise((r) => setImmediate(r));
      assert.equal(answered, false, 'answered before the app was there');
      l.app.resolve(started.backend.app);
      const { status } = await answer;
      assert.equal(status, (await settings({ url: started.url } as Running)).status);
      assert.notEqual(status, 503);
    } finally {
      await l.running.stop();
    }
  });

  const unready: [string, (l: Awaited<ReturnType<typeof listening>>) => void, RegExp][] = [
    ['the start takes longer than the bound', (l) => l.bound.resolve(), /still starting after 30 s/],
    ['the start fails', (l) => l.app.reject(new Error('engine would not open')), /could not start: engine would not open/],
  ];
  for (const [name, happen, message] of unready) {
    test(`when ${name}, a waiting request is answered 503 with the reason`, async () => {
      const l = await listening();
      try {
        const answer = settings(l.running);
        await l.requestSeen;
        happen(l);
        const { status, body } = await answer;
        assert.equal(status, 503);
        assert.match(body.message ?? "", message);
      } finally {
        await l.running.stop();
      }
    });
  }
});
