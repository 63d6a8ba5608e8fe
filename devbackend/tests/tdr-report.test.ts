import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import type { SupabaseClient } from '@supabase/supabase-js';
import { compareDocuments, partyKey } from '../src/functions/tdr-report.js';
import { describeTaxDocument, familyOfForm, formText, type TaxDocument } from '../src/functions/tax-documents.js';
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

describe('forms as people write them', () => {
  for (const [key, shown] of [['1099_nec', '1099-NEC'], ['k_1_1065', 'K-1 (1065)'], ['k_1_1120_s', 'K-1 (1120-S)'], ['w_2', 'W-2'], ['1098', '1098'], ['w_9', 'w 9']]) {
    test(`${key} is ${shown}`, () => assert.equal(formText(key), shown));
  }
});

describe('issuers compared across years', () => {
  const doc = (formName: string, issuer: string | null, taxpayer: string | null = 'Ana Reyes'): TaxDocument => ({ formName, issuer, taxpayer, taxYear: null });
  const same: [string, string][] = [
    ['Acme Corp', 'ACME CORP.'],
    ['Acme Corp', 'Acme Corporation'],
    ['Northwind Traders Inc', 'Northwind Traders, Inc.'],
    ['First Harbor Bank', 'First Harbor Bank, N.A.'],
    ['Acme_Corp', 'Acme Corp'],
    ['Alder & Finch', 'Alder and Finch'],
    ['The Bluewater Fund', 'Bluewater Fund'],
    ['Société Générale', 'Societe Generale'],
  ];
  for (const [a, b] of same) {
    test(`“${a}” and “${b}” are one issuer: the form continues`, () => {
      assert.equal(partyKey(a), partyKey(b));
      const r = compareDocuments([doc('w_2', a)], [doc('w_2', b)]);
      assert.deepEqual([r.continued.length, r.issuerChanged, r.removed, r.added], [1, [], [], []]);
    });
  }

  test('different issuers are a change, and a legal form alone is not dropped to nothing', () => {
    assert.deepEqual(compareDocuments([doc('1099_div', 'Old Broker')], [doc('1099_div', 'New Broker')]).issuerChanged.length, 1);
    assert.equal(partyKey('Co'), 'co');
    assert.notEqual(partyKey('Acme Bank'), partyKey('Acme'));
  });

  test("a form that does not name its taxpayer continues the same issuer's form of either year", () => {
    const r = compareDocuments([doc('1099_int', 'First Bank', null)], [doc('1099_int', 'FIRST BANK', 'ANA REYES')]);
    assert.deepEqual([r.continued, r.issuerChanged, r.removed, r.added], [['1099_int — First Bank'], [], [], []]);
  });

  test("two taxpayers' forms of one issuer pair by taxpayer first", () => {
    const r = compareDocuments(
      [doc('w_2', 'Acme', 'Luis Reyes'), doc('w_2', 'Acme', null)],
      [doc('w_2', 'Acme', 'Ana Reyes'), doc('w_2', 'ACME', 'Luis Reyes')],
    );
    assert.deepEqual([r.continued, r.issuerChanged, r.removed, r.added], [['w_2 — Acme — (Luis Reyes)', 'w_2 — Acme'], [], [], []]);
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
    // Questions meant for the client name forms as people write them, never by their keys.
    assert.deepEqual(body.followUpQuestions, [
      'Will you receive a 1098 — First Mortgage again for 2024, or did that account or job end?',
      'What is the new 1099-INT — First Bank for, and does it replace an earlier one?',
      'Please confirm the reason for the 1 change(s) of issuer since last year.',
    ]);
    assert.deepEqual(body.warnings, [{ type: 'unclassified_files', count: 1 }]);
    assert.equal(body.inventories.prior.totalFiles, 3);
    assert.equal(body.inventories.current.processedFiles, 3);
    assert.deepEqual(body.inventories.current.byFamily.find((f: any) => f.taxDocumentFamily === '1099_investment'), { taxDocumentFamily: '1099_investment', count: 2 });
  });

  test('documents read from their text compare by issuer as people write it, with no false question', async () => {
    const prior = '/clients/Ortiz/2023';
    const current = '/clients/Ortiz/2024';
    const extracted = async (folder: string, rows: [string, Record<string, unknown>][]) => {
      const ids: string[] = [];
      for (const [name, data] of rows) {
        const id = randomUUID();
        const row = { id, org_id: t.demo.orgId, original_filename: name, source_path: `${folder}/${name}`, parsed_md: '# text', classification: 'tax_form', metadata: { metadataType: 'tax_form', data } };
        assert.equal((await db.from('files').insert(row)).error, null);
        ids.push(id);
      }
      return ids;
    };
    const priorIds = await extracted(prior, [
      ['scan1.pdf', { form_name: 'w_2', issuer_name: 'Northwind Traders, Inc.', taxpayer_name: 'Eva Ortiz', tax_year: 2023 }],
      ['scan2.pdf', { form_name: '1099_int', issuer_name: 'First Harbor Bank, N.A.', taxpayer_name: 'Eva Ortiz', tax_year: 2023 }],
    ]);
    const currentIds = await extracted(current, [
      ['scan1.pdf', { form_name: 'w_2', issuer_name: 'NORTHWIND TRADERS INC', taxpayer_name: 'EVA ORTIZ', tax_year: 2024 }],
      ['scan2.pdf', { form_name: '1099_int', issuer_name: 'First Harbor Bank', taxpayer_name: 'Eva Ortiz', tax_year: 2024 }],
    ]);
    const res = await report({ priorYearFolderPath: prior, currentYearFolderPath: current, priorFileIds: priorIds, currentFileIds: currentIds, locale: 'en' });
    const body = (await res.json()) as any;
    assert.equal(res.status, 200);
    assert.deepEqual(body.documentChanges, {
      removed: [],
      added: [],
      continued: ['w_2 — Northwind Traders, Inc. — (Eva Ortiz)', '1099_int — First Harbor Bank, N.A. — (Eva Ortiz)'],
      issuerChanged: [],
    });
    assert.deepEqual(body.followUpQuestions, []);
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
