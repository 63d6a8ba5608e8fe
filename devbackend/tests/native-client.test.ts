import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { request } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { accessToken, otherOrgUser, startTestBackend, type TestBackend } from './helpers.js';

// The requests exactly as the desktop's own backend client sends them: header order, sorted-key
// compact JSON bodies, a hand-made multipart upload.

let t: TestBackend;
let token: string;
let org: string;

interface Answer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  text: string;
}

function send(method: string, path: string, headers: [string, string][], body?: Buffer | string): Promise<Answer> {
  return new Promise((resolve, reject) => {
    const u = new URL(t.url + path);
    const req = request(
      { host: u.hostname, port: u.port, method, path: u.pathname + u.search, headers: Object.fromEntries(headers) },
      (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (c: Buffer) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode!, headers: res.headers, text: Buffer.concat(chunks).toString() }));
      },
    );
    req.on('error', reject);
    if (body !== undefined) req.end(body);
    else req.end();
  });
}

const auth = (): [string, string][] => [
  ['apikey', t.key],
  ['Authorization', `Bearer ${token}`],
];

const RECORD_SELECT = 'id,classification,confidence,reasoning,parsed_md,parsed_json,metadata,source_path,original_filename';

function fetchRecord(fileId: string, orgId = org) {
  return send('GET', `/rest/v1/files?id=eq.${fileId}&org_id=eq.${orgId}&select=${RECORD_SELECT}`, [
    ...auth(),
    ['Accept', 'application/json'],
  ]);
}

function multipart(boundary: string, file: Buffer, filename: string, mimetype: string, metadata: string): Buffer {
  return Buffer.concat([
    Buffer.from(
      `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${filename}"\r\nContent-Type: ${mimetype}\r\n\r\n`,
    ),
    file,
    Buffer.from(`\r\n--${boundary}\r\nContent-Disposition: form-data; name="metadata"\r\n\r\n${metadata}\r\n--${boundary}--\r\n`),
  ]);
}

async function upload(fileId: string, ext: string, bytes: Buffer, meta: Record<string, unknown>) {
  const boundary = '------------------------' + randomUUID().replace(/-/g, '').slice(0, 16);
  const metadata = JSON.stringify(Object.fromEntries(Object.entries(meta).sort(([a], [b]) => (a < b ? -1 : 1))));
  return send(
    'POST',
    `/storage/v1/object/files/${org}/${fileId}.${ext}`,
    [...auth(), ['Content-Type', `multipart/form-data; boundary=${boundary}`]],
    multipart(boundary, bytes, String(meta.originalFilename), String(meta.mimetype), metadata),
  );
}

async function waitForRow(fileId: string): Promise<{ original_filename: string }[]> {
  for (let i = 0; i < 100; i++) {
    const rows = JSON.parse((await fetchRecord(fileId)).text);
    if (rows.length > 0) return rows;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`no row for ${fileId}`);
}

before(async () => {
  t = await startTestBackend();
  token = await accessToken(t);
  org = t.demo.orgId;
});
after(() => t.stop());

describe('upload into the files bucket', () => {
  test('the upload creates the row from its metadata, the patch completes it, the record reads back', async () => {
    const fileId = randomUUID();
    const blake3 = 'ab'.repeat(32);
    const up = await upload(fileId, 'png', Buffer.from('not really a png'), {
      blake3,
      mimetype: 'image/png',
      originalFilename: 'scan.PNG',
      phash: '52d68fad6daa49b5',
      source: 'desktop_source',
      sourcePath: '/home/u/R/scan.PNG',
    });
    assert.equal(up.status, 200, up.text);
    assert.equal(JSON.parse(up.text).Key, `files/${org}/${fileId}.png`);

    const rec = await fetchRecord(fileId);
    assert.equal(rec.status, 200);
    assert.match(String(rec.headers['content-type']), /^application\/json; charset=utf-8/);
    assert.deepEqual(JSON.parse(rec.text), [
      {
        id: fileId,
        classification: null,
        confidence: null,
        reasoning: null,
        parsed_md: null,
        parsed_json: null,
        metadata: null,
        source_path: '/home/u/R/scan.PNG',
        original_filename: 'scan.PNG',
      },
    ]);

    const patch = await send(
      'PATCH',
      `/rest/v1/files?id=eq.${fileId}&org_id=eq.${org}`,
      [...auth(), ['Content-Type', 'application/json'], ['Prefer', 'return=minimal']],
      `{"blake3":"${blake3}","original_filename":"scan.PNG","phash":"52d68fad6daa49b5","pre_processed":true,"source":"desktop_source","source_path":"/home/u/R/scan.PNG"}`,
    );
    assert.equal(patch.status, 204);
    assert.equal(patch.text, '');

    const dupes = await send(
      'POST',
      '/rest/v1/rpc/find_blake3_duplicates_batch',
      [...auth(), ['Content-Type', 'application/json']],
      `{"p_blake3_hashes":["${blake3}","${'cd'.repeat(32)}","${blake3}"],"p_org_id":"${org}"}`,
    );
    assert.equal(dupes.status, 200);
    assert.deepEqual(JSON.parse(dupes.text), [{ blake3, file_id: fileId }]);

    const near = await send(
      'POST',
      '/rest/v1/rpc/find_perceptual_duplicates_batch',
      [...auth(), ['Content-Type', 'application/json']],
      `{"p_org_id":"${org}","p_phashes":["52d68fad6daa49b4","0000000000000000","zz"]}`,
    );
    assert.equal(near.status, 200);
    assert.deepEqual(JSON.parse(near.text), [{ input_phash: '52d68fad6daa49b4', file_id: fileId }]);
  });

  test('the row can be made to come late, or never, for the verification wait', async () => {
    await t.control('settings', { fileRowDelayMs: 300 });
    try {
      const late = randomUUID();
      const meta = { blake3: '11'.repeat(32), mimetype: 'text/plain', originalFilename: 'a.txt', source: 'desktop_source' };
      assert.equal((await upload(late, 'txt', Buffer.from('hello'), meta)).status, 200);
      assert.deepEqual(JSON.parse((await fetchRecord(late)).text), []);
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(JSON.parse((await fetchRecord(late)).text).length, 1);

      await t.control('settings', { fileRowDelayMs: null });
      const never = randomUUID();
      assert.equal((await upload(never, 'txt', Buffer.from('hello'), meta)).status, 200);
      await new Promise((r) => setTimeout(r, 200));
      assert.deepEqual(JSON.parse((await fetchRecord(never)).text), []);
    } finally {
      await t.control('settings', { fileRowDelayMs: 0 });
    }
  });

  test('any extension of letters, digits, "-" and "_" gets its row', async () => {
    for (const ext of ['pdf', 'tar_gz', 'x-y', 'JPG']) {
      const id = randomUUID();
      const meta = { blake3: '44'.repeat(32), mimetype: 'application/octet-stream', originalFilename: `a.${ext}` };
      assert.equal((await upload(id, ext, Buffer.from('e'), meta)).status, 200);
      const rows = await waitForRow(id);
      assert.equal(rows[0].original_filename, `a.${ext}`);
    }
  });

  test('an upload into another organisation is refused and files no row', async () => {
    const other = await otherOrgUser(t, 'native-other@ondrel.test');
    const fileId = randomUUID();
    const boundary = 'b0undary';
    const res = await send(
      'POST',
      `/storage/v1/object/files/${other.orgId}/${fileId}.txt`,
      [...auth(), ['Content-Type', `multipart/form-data; boundary=${boundary}`]],
      multipart(boundary, Buffer.from('x'), 'x.txt', 'text/plain', '{"blake3":"00"}'),
    );
    assert.equal(res.status, 403);
    const otherToken = await accessToken(t, other.email, other.password);
    const check = await send('GET', `/rest/v1/files?id=eq.${fileId}&select=id`, [
      ['apikey', t.key],
      ['Authorization', `Bearer ${otherToken}`],
    ]);
    assert.deepEqual(JSON.parse(check.text), []);
  });
});

describe('rehydration and record fetches', () => {
  test('rehydrate_file writes all eight values, nulls included', async () => {
    const fileId = randomUUID();
    const created = await send(
      'POST',
      '/rest/v1/files',
      [...auth(), ['Content-Type', 'application/json'], ['Prefer', 'return=minimal']],
      JSON.stringify({ id: fileId, org_id: org, reasoning: 'old' }),
    );
    assert.equal(created.status, 201);
    const body =
      `{"p_classification":"invoice","p_confidence":0.75,"p_file_id":"${fileId}","p_metadata":{"metadataType":"invoice","data":{"total":"12.50"}},` +
      `"p_org_id":"${org}","p_parsed_json":null,"p_parsed_md":"# Invoice","p_reasoning":null}`;
    const res = await send(
      'POST',
      '/rest/v1/rpc/rehydrate_file',
      [...auth(), ['Content-Type', 'application/json'], ['Prefer', 'return=minimal']],
      body,
    );
    assert.equal(res.status, 204, res.text);
    const row = JSON.parse((await fetchRecord(fileId)).text)[0];
    assert.equal(row.classification, 'invoice');
    assert.equal(row.confidence, 0.75);
    assert.equal(row.reasoning, null);
    assert.equal(row.parsed_md, '# Invoice');
    assert.equal(row.parsed_json, null);
    assert.deepEqual(row.metadata, { metadataType: 'invoice', data: { total: '12.50' } });
  });

  test('rehydrating a file the organisation does not hold is a 404', async () => {
    const body =
      `{"p_classification":null,"p_confidence":null,"p_file_id":"${randomUUID()}","p_metadata":null,` +
      `"p_org_id":"${org}","p_parsed_json":null,"p_parsed_md":null,"p_reasoning":null}`;
    const res = await send('POST', '/rest/v1/rpc/rehydrate_file', [...auth(), ['Content-Type', 'application/json']], body);
    assert.equal(res.status, 404);
    assert.equal(JSON.parse(res.text).code, 'P0002');
  });

  test('a record fetch with ids that are not UUIDs is a 400 with 22P02', async () => {
    const res = await fetchRecord('file1', 'org1');
    assert.equal(res.status, 400);
    assert.equal(JSON.parse(res.text).code, '22P02');
  });

  test('no bearer token, a wrong key, an unknown procedure', async () => {
    const noBearer = await send('GET', `/rest/v1/files?id=eq.${randomUUID()}&select=id`, [['apikey', t.key]]);
    assert.equal(noBearer.status, 401);
    const wrongKey = await send('GET', `/rest/v1/files?select=id`, [['apikey', 'nope'], ['Authorization', `Bearer ${token}`]]);
    assert.equal(wrongKey.status, 401);
    const unknown = await send('POST', '/rest/v1/rpc/nope', [...auth(), ['Content-Type', 'application/json']], '{}');
    assert.equal(unknown.status, 404);
    assert.equal(JSON.parse(unknown.text).code, 'PGRST202');
  });
});

describe('orchestrator and the request log', () => {
  test('the orchestrator answers its two-character body, and the log keeps the request as sent', async () => {
    const res = await send(
      'POST',
      '/functions/v1/orchestrator',
      [['Content-Type', 'application/json'], ...auth()],
      '{}',
    );
    assert.equal(res.status, 200);
    const [logged] = (await t.control('requests?prefix=/functions/v1/orchestrator')).slice(-1);
    assert.equal(logged.method, 'POST');
    assert.equal(logged.url, '/functions/v1/orchestrator');
    assert.deepEqual(
      logged.headers.map((h: [string, string]) => h[0]).filter((n: string) => ['Content-Type', 'apikey', 'Authorization'].includes(n)),
      ['Content-Type', 'apikey', 'Authorization'],
    );
    assert.equal(logged.bodyText, '{}');
  });

  test('faults: a status with its own reason phrase, a delay, a hold released by the test', async () => {
    const { id } = await t.control('faults', {
      pathPrefix: '/functions/v1/orchestrator',
      status: 503,
      reason: 'Teapot Overflow',
      body: { error: 'busy' },
      times: 1,
    });
    assert.ok(id);
    const failed = await new Promise<{ status: number; message: string }>((resolve, reject) => {
      const u = new URL(t.url);
      const req = request({ host: u.hostname, port: u.port, method: 'POST', path: '/functions/v1/orchestrator' }, (res) => {
        res.resume();
        resolve({ status: res.statusCode!, message: res.statusMessage! });
      });
      req.on('error', reject);
      req.end('{}');
    });
    assert.deepEqual(failed, { status: 503, message: 'Teapot Overflow' });

    await t.control('faults', { pathPrefix: '/storage/v1/object/files/', hold: 'uploads', times: 2 });
    const pending = [1, 2].map(() =>
      upload(randomUUID(), 'txt', Buffer.from('held'), { blake3: '22'.repeat(32), mimetype: 'text/plain', originalFilename: 'h.txt' }),
    );
    let waiting = 0;
    for (let i = 0; i < 200 && waiting < 2; i++) {
      waiting = (await t.control('holds/uploads')).waiting;
      if (waiting < 2) await new Promise((r) => setTimeout(r, 10));
    }
    assert.equal(waiting, 2);
    assert.deepEqual(await t.control('holds/uploads/release', {}), { released: 2 });
    for (const r of await Promise.all(pending)) assert.equal(r.status, 200);
    await t.control('faults', undefined, 'DELETE');
  });

  test('faults: a body cut short arrives in part before the connection closes', async () => {
    await t.control('faults', { pathPrefix: '/rest/v1/rpc/find_blake3', status: 401, body: 'partial', truncateBody: true, times: 1 });
    const got = await new Promise<{ status: number; length: string | undefined; text: string; aborted: boolean }>((resolve, reject) => {
      const u = new URL(t.url);
      const req = request({ host: u.hostname, port: u.port, method: 'POST', path: '/rest/v1/rpc/find_blake3_duplicates_batch' }, (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (c: Buffer) => chunks.push(c));
        res.on('error', () => undefined);
        res.on('close', () =>
          resolve({ status: res.statusCode!, length: res.headers['content-length'], text: Buffer.concat(chunks).toString(), aborted: !res.complete }),
        );
      });
      req.on('error', reject);
      req.end('{}');
    });
    assert.deepEqual(got, { status: 401, length: String('partial'.length + 100), text: 'partial', aborted: true });
  });

  test('faults: a rule with queryContains answers only requests whose decoded query holds the text', async () => {
    const mine = randomUUID();
    await t.control('faults', { pathPrefix: '/rest/v1/jobs', queryContains: `file_id=eq.${mine}`, status: 500, body: { message: 'mine only' }, times: 1 });
    const get = (fileId: string) =>
      fetch(`${t.url}/rest/v1/jobs?select=id&file_id=eq.${encodeURIComponent(fileId)}`, {
        headers: { apikey: t.key, Authorization: `Bearer ${token}` },
      });
    assert.equal((await get(randomUUID())).status, 200);
    const hit = await get(mine);
    assert.equal(hit.status, 500);
    assert.deepEqual(await hit.json(), { message: 'mine only' });
    assert.equal((await get(mine)).status, 200);
  });

  test('faults: a request body read slowly still arrives whole', async () => {
    await t.control('faults', { pathPrefix: '/storage/v1/object/files/', readBytesPerSecond: 200_000, times: 1 });
    const data = Buffer.alloc(300_000, 7);
    const id = randomUUID();
    const started = Date.now();
    const r = await upload(id, 'bin', data, { blake3: '33'.repeat(32), mimetype: 'application/octet-stream', originalFilename: 's.bin' });
    assert.equal(r.status, 200);
    assert.ok(Date.now() - started >= 1000, `read in ${Date.now() - started} ms`);
    const [logged] = (await t.control(`requests?prefix=/storage/v1/object/files/${org}/${id}`)).slice(-1);
    assert.ok(Buffer.from(logged.bodyBase64, 'base64').includes(data));
  });
});
