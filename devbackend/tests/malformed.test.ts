import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { accessToken, startTestBackend, type TestBackend } from './helpers.js';

let t: TestBackend;
let token: string;

before(async () => {
  t = await startTestBackend();
  token = await accessToken(t);
});
after(() => t.stop());

async function get(pathAndQuery: string, headers: Record<string, string> = {}) {
  const res = await fetch(`${t.url}/rest/v1/${pathAndQuery}`, {
    headers: { apikey: t.key, Authorization: `Bearer ${token}`, ...headers },
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

describe('malformed queries are client errors with a PostgREST body', () => {
  const cases: [string, string, number, string][] = [
    ['an injected select list', 'files?select=id;drop table files', 400, 'PGRST100'],
    ['a quoted column name', 'files?select="id"', 400, 'PGRST100'],
    ['an unknown column', 'files?select=nope', 400, '42703'],
    ['an unknown filter column', 'files?nope=eq.1', 400, '42703'],
    ['an injected filter column', 'files?id)or(1=1=eq.1', 400, 'PGRST100'],
    ['an unknown operator', 'files?id=like2.x', 400, 'PGRST100'],
    ['a filter without operator', 'files?id=x', 400, 'PGRST100'],
    ['a bad is value', 'files?parsed_md=is.maybe', 400, 'PGRST100'],
    ['an in list without parentheses', 'files?id=in.a,b', 400, 'PGRST100'],
    ['an unbalanced or', 'files?or=(id.eq.1', 400, 'PGRST100'],
    ['an empty or', 'files?or=()', 400, 'PGRST100'],
    ['an injected order', 'files?order=id;delete from files', 400, 'PGRST100'],
    ['an unknown order modifier', 'files?order=id.sideways', 400, 'PGRST100'],
    ['a non-numeric limit', 'files?limit=1;select', 400, 'PGRST100'],
    ['a value of the wrong type', "files?id=eq.' or 1=1 --", 400, '22P02'],
    ['an unknown embedding', 'orgs?select=id,nothing(id)', 400, 'PGRST200'],
    ['an embedding filter without the embedding', 'orgs?select=id&org_members.role=eq.owner', 400, 'PGRST108'],
    ['an unsupported hint', 'orgs?select=id,org_members!fk(role)', 400, 'PGRST100'],
    ['an unknown table', 'no_such_table?select=*', 404, '42P01'],
    ['a hidden table', 'devbackend_migrations?select=*', 404, '42P01'],
    ['a path that is not a name', 'files;drop?select=*', 404, 'PGRST125'],
  ];
  for (const [name, query, status, code] of cases) {
    test(name, async () => {
      const r = await get(query);
      assert.equal(r.status, status, JSON.stringify(r.body));
      assert.equal(r.body.code, code);
      assert.equal(typeof r.body.message, 'string');
    });
  }

  test('values are data: quotes and SQL in a text value match nothing and harm nothing', async () => {
    for (const v of ["' or 1=1 --", "x'); delete from files; --", '"quoted"', '$1', '\\']) {
      const r = await get(`files?select=id&source_path=eq.${encodeURIComponent(v)}`);
      assert.equal(r.status, 200);
      assert.deepEqual(r.body, []);
      const list = await get(`files?select=id&source_path=in.(${encodeURIComponent(`"${v.replace(/["\\]/g, '\\$&')}"`)})`);
      assert.equal(list.status, 200);
      assert.deepEqual(list.body, []);
    }
    const still = await get('model_registry?select=display_id');
    assert.equal(still.body.length, 2);
  });

  test('bad bodies of writes', async () => {
    const post = (body: string, table = 'files') =>
      fetch(`${t.url}/rest/v1/${table}`, {
        method: 'POST',
        headers: { apikey: t.key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body,
      });
    for (const [body, code] of [
      ['{not json', 'PGRST102'],
      ['[]', 'PGRST102'],
      ['[1]', 'PGRST102'],
      ['{"no_such_column": 1}', 'PGRST204'],
      ['{"id": "not-a-uuid", "org_id": "also-not"}', '22P02'],
    ]) {
      const res = await post(body);
      assert.equal(res.status, 400, body);
      assert.equal(((await res.json()) as { code: string }).code, code, body);
    }
    const rpc = await fetch(`${t.url}/rest/v1/rpc/get_tier_caps_for_org`, {
      method: 'POST',
      headers: { apikey: t.key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: '{"p_org_id": "x\'; drop table orgs; --"}',
    });
    assert.equal(rpc.status, 400);
    assert.equal(((await rpc.json()) as { code: string }).code, '22P02');
  });

  test('requests without the publishable key or with a bad token are 401', async () => {
    const noKey = await fetch(`${t.url}/rest/v1/files?select=id`, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(noKey.status, 401);
    const badToken = await get('files?select=id', { Authorization: 'Bearer not.a.jwt' });
    assert.equal(badToken.status, 401);
    assert.equal(badToken.body.code, 'PGRST301');
  });

  test('a body over the limit is refused with 413 before it is read whole', async () => {
    const limit = t.backend.app.config.bodyLimit;
    t.backend.app.config.bodyLimit = 1000;
    try {
      const res = await fetch(`${t.url}/rest/v1/files`, {
        method: 'POST',
        headers: { apikey: t.key, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ parsed_md: 'x'.repeat(5000) }),
      });
      assert.equal(res.status, 413);
      assert.equal(((await res.json()) as { statusCode: string }).statusCode, '413');
    } finally {
      t.backend.app.config.bodyLimit = limit;
    }
  });

  test('preflight requests are answered with the CORS headers', async () => {
    const res = await fetch(`${t.url}/rest/v1/files`, { method: 'OPTIONS' });
    assert.equal(res.status, 204);
    assert.match(res.headers.get('access-control-allow-headers') ?? '', /x-supabase-api-version/);
    assert.equal(res.headers.get('access-control-allow-origin'), '*');
  });
});
