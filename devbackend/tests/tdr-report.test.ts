import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import type { SupabaseClient } from '@supabase/supabase-js';
import { describeTaxDocument, familyOfForm } from '../src/functions/tax-documents.js';
import { accessToken, otherOrgUser, signedIn, startTestBackend, type TestBackend } from './helpers.js';

let t: TestBackend;
let db: SupabaseClient;
let token: string;

before(async () => {
  t = await startTestBackend();
  db = await signedIn(t);
  token = await accessToken(t);
});
after(() => t.stop());

/** A file row of the demo organisation, classified by the pipeline from its name. */
async function processedFiles(folder: string, names: string[], process = true): Promise<string[]> {
  const ids: string[] = [];
  for (const name of names) {
    const id = randomUUID();
    const row = { id, org_id: t.demo.orgId, original_filename: name, source_path: `${folder}/${name}`, parsed_md: `# ${name}` };
    assert.equal((await db.from('files').insert(row)).error, null);
    if (process) {
      const job = await db.from('jobs').insert({ org_id: t.demo.orgId, file_id: id, kind: 'classify', created_by: t.demo.userId });
      assert.equal(job.error, null);
    }
    ids.push(id);
  }
  if (process) await t.control('pipeline/run', { orgId: t.demo.orgId });
  return ids;
}

function report(body: unknown, orgId = t.demo.orgId, bearer = token) {
  return fetch(`${t.url}/functions/v1/generate-tdr-report?orgId=${encodeURIComponent(orgId)}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${bearer}`, 'Content-Type': 'application/json' },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
}

describe('tax documents read from file names', () => {
  const cases: [string, string | null, string | null, string | null][] = [
    ['W-2 Acme Corp.pdf', 'w_2', 'Acme Corp', null],
    ['1099-INT First Bank (Ana Reyes).pdf', '1099_int', 'First Bank', 'Ana Reyes'],
    ['1099 div - Old Broker 2023.pdf', '1099_div', 'Old Broker', null],
    ['1098-E Student Loans.pdf', '1098_e', 'Student Loans', null],
    ['K-1 Reyes Partners.pdf', 'k_1_1065', 'Reyes Partners', null],
    ['W2G Casino.pdf', 'w_2_g', 'Casino', null],
    ['Invoice 1099.pdf', null, null, null],
    ['W-20 Notes.pdf', null, null, null],
  ];
  for (const [name, form, issuer, taxpayer] of cases) {
    test(`${name}: ${form} / ${issuer} / ${taxpayer}`, () => {
      const d = describeTaxDocument({ original_filename: name, source_path: `/c/R 2024/${name}`, classification: 'other', metadata: null });
      assert.deepEqual([d.formName, d.issuer, d.taxpayer], [form, issuer, taxpayer]);
    });
  }

  test('extracted metadata wins over the file name, and an unclassified file is no document', () => {
    const data = { form_name: '1099_b', issuer_name: 'Broker', taxpayer_name: 'Ana', tax_year: 2024 };
    assert.deepEqual(describeTaxDocument({ original_filename: 'W-2 X.pdf', source_path: null, classification: 'tax_form', metadata: { data } }), {
      formName: '1099_b', issuer: 'Broker', taxpayer: 'Ana', taxYear: 2024,
    });
    assert.equal(describeTaxDocument({ original_filename: 'W-2 X.pdf', source_path: null, classification: null, metadata: null }).formName, null);
  });

  test('families', () => {
    for (const [form, family] of [['w_2', 'w2'], ['1099_int', '1099_investment'], ['1099_nec', '1099_income'], ['1099_r', '1099_benefits'],
      ['1098_e', '1098'], ['k_1_1065', 'k1'], ['5498_sa', '5498'], ['1095_a', '1095'], ['941', 'employment_tax'], ['w_9', 'other']])
      assert.equal(familyOfForm(form!), family);
  });
});

describe('generate-tdr-report', () => {
  test('compares two processed folders: continued, dropped, new and changed-issuer documents, with questions and warnings', async () => {
    const prior = '/clients/Reyes/2023';
    const current = '/clients/Reyes/2024';
    const priorIds = await processedFiles(prior, ['W-2 Acme Corp (Ana Reyes).pdf', '1098 First Mortgage (Ana Reyes).pdf', '1099-DIV Old Broker (Ana Reyes).pdf']);
    const currentIds = await processedFiles(current, ['W-2 Acme Corp (Ana Reyes).pdf', '1099-INT First Bank (Ana Reyes).pdf', '1099-DIV New Broker (Ana Reyes).pdf']);
    const [unclassified] = await processedFiles(current, ['scan-0001.pdf'], false);

    const res = await report({ priorYearFolderPath: prior, currentYearFolderPath: current, priorFileIds: priorIds, currentFileIds: [...currentIds, unclassified], locale: 'en' });
    assert.equal(res.status, 200);
    const body = (await res.json()) as any;
    assert.equal(body.priorYearLabel, 2023);
    assert.equal(body.currentYearLabel, 2024);
    assert.equal(body.clientName, 'Ana Reyes');
    assert.deepEqual(body.documentChanges, {
      removed: ['1098 — First Mortgage — (Ana Reyes)'],
      added: ['1099_int — First Bank — (Ana Reyes)'],
      continued: ['w_2 — Acme Corp — (Ana Reyes)'],
      issuerChanged: [{ priorLabel: '1099_div — Old Broker — (Ana Reyes)', currentLabel: '1099_div — New Broker — (Ana Reyes)', formName: '1099_div', taxDocumentFamily: '1099_investment' }],
    });
    assert.equal(body.followUpQuestions.length, 3);
    assert.match(body.followUpQuestions[0], /1098 — First Mortgage again for 2024/);
    assert.deepEqual(body.warnings, [{ type: 'unclassified_files', count: 1 }]);
    assert.equal(body.inventories.prior.totalFiles, 3);
    assert.equal(body.inventories.current.processedFiles, 3);
    assert.deepEqual(body.inventories.current.byFamily.find((f: any) => f.taxDocumentFamily === '1099_investment'), { taxDocumentFamily: '1099_investment', count: 2 });
  });

  test('warns of failed files, files outside their folder and classified files without data', async () => {
    const [moved] = await processedFiles('/clients/Lee/elsewhere', ['W-2 Beta.pdf']);
    const [current] = await processedFiles('/clients/Lee 2024', ['W-2 Beta.pdf']);
    await db.from('files').update({ parsed_md: null }).eq('id', current!);
    const jobs = await db.from('jobs').select('id').eq('file_id', current!);
    await t.control(`jobs/${jobs.data![0]!.id}/status`, { status: 'failed', error_message: 'broken' });
    const res = await report({ priorYearFolderPath: '/clients/Lee 2023', currentYearFolderPath: '/clients/Lee 2024', priorFileIds: [moved], currentFileIds: [current], locale: 'en' });
    const body = (await res.json()) as any;
    assert.equal(res.status, 200);
    assert.equal(body.clientName, 'Lee');
    assert.deepEqual(body.warnings, [
      { type: 'failed_files', count: 1 },
      { type: 'stale_sidecar', fileId: moved, sourcePath: '/clients/Lee/elsewhere/W-2 Beta.pdf' },
      { type: 'missing_sidecar', fileId: current },
    ]);
    assert.deepEqual(body.documentChanges.continued, ['w_2 — Beta']);
  });

  test('refuses what it cannot compare, and callers outside the organisation', async () => {
    const ids = await processedFiles('/clients/Kim 2023', ['W-2 K.pdf']);
    const valid = { priorYearFolderPath: '/clients/Kim 2023', currentYearFolderPath: '/clients/Kim 2024', priorFileIds: ids, currentFileIds: ids, locale: 'en' };
    const tooMany = Array.from({ length: 201 }, () => randomUUID());
    for (const [what, body] of [
      ['not JSON', '{'],
      ['a list', '[]'],
      ['no folder', { ...valid, priorYearFolderPath: ' ' }],
      ['the same folder twice', { ...valid, currentYearFolderPath: '/clients/Kim 2023/' }],
      ['an id that is no UUID', { ...valid, currentFileIds: ['x'] }],
      ['201 ids', { ...valid, currentFileIds: tooMany }],
      ['ids of no file', { ...valid, currentFileIds: [randomUUID()] }],
    ] as const) {
      const res = await report(body);
      assert.equal(res.status, 400, what);
      await res.body?.cancel();
    }
    const other = await otherOrgUser(t, `tdr-${randomUUID()}@example.com`);
    const otherToken = await accessToken(t, other.email, other.password);
    // Another organisation's member asks for the demo organisation, then for its own with the demo's files.
    assert.equal((await report(valid, t.demo.orgId, otherToken)).status, 403);
    assert.equal((await report(valid, other.orgId, otherToken)).status, 400);
    assert.equal((await report(valid, t.demo.orgId, 'not-a-token')).status, 401);
  });
});
