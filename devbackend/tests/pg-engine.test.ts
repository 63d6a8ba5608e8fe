import assert from 'node:assert/strict';
import net from 'node:net';
import { test } from 'node:test';
import { openPgServer } from '../src/db/pg-engine.js';

test('a database server that takes the connection and never answers fails the start within its bound', async () => {
  const held: net.Socket[] = [];
  const server = net.createServer((socket) => held.push(socket));
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as net.AddressInfo;
  try {
    const started = Date.now();
    await assert.rejects(openPgServer(`postgres://u:p@127.0.0.1:${port}/db`, 300), /timeout/i);
    assert.ok(Date.now() - started < 5_000, 'the start gave up within its bound');
  } finally {
    for (const s of held) s.destroy();
    server.close();
  }
});
