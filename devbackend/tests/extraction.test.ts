import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import type { SupabaseClient } from '@supabase/supabase-js';
import { classifyDocument, datesIn, documentText, extractFields } from '../src/functions/extraction.js';
import { contentText, pdfText } from '../src/functions/pdf-text.js';
import { signedIn, startTestBackend, type TestBackend } from './helpers.js';

// Sources live beside the compiled tests' folder: dist/tests → tests/fixtures.
const FOLDER = fileURLToPath(new URL('../../tests/fixtures/client-folder/', import.meta.url));
const typeOf = (name: string) => (name.endsWith('.pdf') ? 'application/pdf' : name.endsWith('.csv') ? 'text/csv' : 'text/plain');

/** What the processing reads from each document of the client folder: pages, kind, and fields. */
const EXPECTED: Record<string, [number, string, Record<string, string | number>]> = {
  'scan0001.pdf': [1, 'tax_form', { form_name: 'w_2', tax_year: 2024, issuer_name: 'Northwind Traders Inc', taxpayer_name: 'Ana Reyes', wages: 68250, federal_income_tax_withheld: 7912.4 }],
  'scan0002.pdf': [1, 'tax_form', { form_name: 'w_2', tax_year: 2024, issuer_name: 'Contoso Health LLC', taxpayer_name: 'Luis Reyes', wages: 54100, federal_income_tax_withheld: 5230 }],
  'Document(1).pdf': [1, 'tax_form', { form_name: '1099_int', tax_year: 2024, issuer_name: 'First Harbor Bank', taxpayer_name: 'Ana Reyes', interest_income: 312.4 }],
  '1099 div.pdf': [1, 'tax_form', { form_name: '1099_div', tax_year: 2024, issuer_name: 'Bluewater Investments', taxpayer_name: 'Ana Reyes', ordinary_dividends: 1845.22 }],
  'freelance tax form.pdf': [1, 'tax_form', { form_name: '1099_nec', tax_year: 2024, issuer_name: 'Fabrikam Design Studio', taxpayer_name: 'Luis Reyes', nonemployee_compensation: 9600 }],
  'mortgage interest.pdf': [1, 'tax_form', { form_name: '1098', tax_year: 2024, issuer_name: 'Lakeside Home Loans', taxpayer_name: 'Ana Reyes', property_type: 'primary', mortgage_interest: 11204.87 }],
  'tuition.pdf': [1, 'tax_form', { form_name: '1098_t', tax_year: 2024, issuer_name: 'Riverside Community College', college_name: 'Riverside Community College', tuition_student_name: 'Sofia Reyes' }],
  'IRA.pdf': [1, 'tax_form', { form_name: '1099_r', tax_year: 2024, issuer_name: 'Summit Retirement Services', taxpayer_name: 'Ana Reyes', gross_distribution: 6000 }],
  'inv_88231.pdf': [1, 'invoice', { vendor_name: 'Pinecrest Office Supply', invoice_date: '2024-03-14', invoice_number: '88231', total_amount: 1250 }],
  'download.pdf': [2, 'invoice', { vendor_name: 'Alder & Finch Legal', invoice_date: '2024-09-30', invoice_number: 'INV-2024-117', total_amount: 2400 }],
  'receipt.txt': [1, 'receipt', { vendor_name: 'Greenleaf Hardware', receipt_date: '2024-06-08', total_amount: 86.47 }],
  'IMG_2043.pdf': [1, 'receipt', { vendor_name: 'Harbor Cafe', receipt_date: '2024-08-22', total_amount: 42.18 }],
  'thank you letter.pdf': [1, 'donation_receipt', { charity_name: 'Hope Valley Food Bank', donor_name: 'Ana Reyes', donation_date: '2024-12-12', donation_amount: 500, tax_year: 2024 }],
  'bill.pdf': [1, 'utility_bill', { provider_name: 'Cascade Electric', utility_type: 'electric', account_holder_name: 'Ana Reyes', period_end: '2024-11-30', total_amount: 98.14 }],
  'statement_march.pdf': [3, 'bank_statement', { institution_name: 'First Harbor Bank', account_holder_name: 'Ana Reyes', account_type: 'checking', statement_date: '2024-03-31' }],
  'export.csv': [1, 'bank_statement', { institution_name: 'First Harbor Bank', account_holder_name: 'Ana Reyes', account_type: 'savings', statement_date: '2024-12-31' }],
  'county tax.pdf': [1, 'tax_bill', { jurisdiction_name: 'Marion County Treasurer', bill_type: 'property', tax_year: 2024, property_address: '412 Elm Street', taxpayer_name: 'Ana Reyes', total_amount: 3912.66 }],
  'notes.txt': [1, 'other', {}],
};

describe('the processing reads a client folder of ordinary documents', () => {
  test('the fixture folder holds exactly the documents of the table', () => {
    assert.deepEqual(readdirSync(FOLDER).sort(), Object.keys(EXPECTED).sort());
  });

  for (const [name, [pages, kind, fields]] of Object.entries(EXPECTED)) {
    test(`${name}: ${kind}, ${pages} page(s), its fields`, () => {
      const doc = documentText(readFileSync(join(FOLDER, name)), typeOf(name), name);
      assert.equal(doc.pages.length, pages);
      assert.equal(classifyDocument(name, doc.text), kind);
      assert.deepEqual(extractFields(kind, doc.text, name), fields);
    });
  }

  test("a PDF's pages come in the page tree's order with their lines, compressed or plain", () => {
    for (const name of ['statement_march.pdf', 'inv_88231.pdf']) {
      const text = pdfText(readFileSync(join(FOLDER, name)))!;
      assert.equal(text.pages.join('\n'), execFileSync('pdftotext', [join(FOLDER, name), '-']).toString().replace(/\f/g, '').trim().split(/\n+/).join('\n'));
    }
  });
});

describe('reading PDF text and values', () => {
  const content: [string, string, string][] = [
    ['strings with escapes', String.raw`BT (Total \(USD\): 12\\3) Tj ET`, 'Total (USD): 12\\3\n'],
    ['octal escapes and a hex string', String.raw`BT (caf\351) Tj 0 -14 Td <4142> Tj ET`, 'café\nAB\n'],
    ['TJ with a word gap', 'BT [(Wage)20(s) -300(and tips)] TJ ET', 'Wages and tips\n'],
    ["' moves to the next line", "BT (one) Tj (two) ' ET", 'one\ntwo\n'],
    ['a horizontal move stays on the line', 'BT (Box 1) Tj 100 0 Td (52,000.00) Tj ET', 'Box 1 52,000.00\n'],
    ['UTF-16 with its mark', 'BT <FEFF00C5006E0061> Tj ET', 'Åna\n'],
    ["a TeX font's fi ligature", 'BT (speci\x0Ccation of the e\x0Bect, \x0Eling) Tj ET', 'specification of the effect, ffiling\n'],
    ['a Unicode fi ligature', 'BT <FEFF00700072006FFB010074> Tj ET', 'profit\n'],
  ];
  for (const [what, stream, text] of content) test(`content stream: ${what}`, () => assert.equal(contentText(stream), text));

  test('bytes that are no PDF give no PDF text, and a PDF without text gives empty pages', () => {
    assert.equal(pdfText(Buffer.from('hello')), null);
    const dir = mkdtempSync(join(tmpdir(), 'pdf-'));
    try {
      execFileSync('qpdf', ['--empty', '--pages', join(FOLDER, 'download.pdf'), '1', '--', join(dir, 'one.pdf')]);
      assert.deepEqual(pdfText(readFileSync(join(dir, 'one.pdf')))!.pages.length, 1);
      writeFileSync(join(dir, 'broken.pdf'), '%PDF-1.4\n1 0 obj << /Type /Page /Contents 2 0 R >> endobj\n2 0 obj << /Length 99 /Filter /FlateDecode >> stream\nnot deflate\nendstream endobj\n');
      assert.deepEqual(pdfText(readFileSync(join(dir, 'broken.pdf'))), { pages: [''] });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  const labelledDocuments: [string, string, string, Record<string, string | number>][] = [
    [
      'an invoice whose customer line comes first and whose dates stand in columns',
      'invoice',
      'Customer: Harbor Bakery LLC\nMillstone Flour Co\n12 Mill Road, Salem OR\nINVOICE\nInvoice # 412\nInvoice Date Due Date\n03/14/2025 04/13/2025\nTotal due $412.77',
      { vendor_name: 'Millstone Flour Co', invoice_date: '2025-03-14', invoice_number: '412', total_amount: 412.77 },
    ],
    [
      'an invoice with a Bill to block, a From line and the due date beside the date',
      'invoice',
      'INVOICE\nBill to:\nHarbor Bakery LLC\nFrom: Millstone Flour Co\nDate: 03/14/2025 Due: 04/13/2025\nInvoice number: 77\nTotal: 88.10',
      { vendor_name: 'Millstone Flour Co', invoice_date: '2025-03-14', invoice_number: '77', total_amount: 88.1 },
    ],
    [
      "a K-1 whose partnership is named in its box, not in the file's name",
      'tax_form',
      "Schedule K-1 (Form 1065) 2024\nFor calendar year 2024\nPart I Information About the Partnership\nB Partnership's name, address, city, state, and ZIP code\nHarbor Partners LP\nPart II Information About the Partner\nF Partner's name, address, city, state, and ZIP code\nAna Reyes",
      { form_name: 'k_1_1065', tax_year: 2024, issuer_name: 'Harbor Partners LP', taxpayer_name: 'Ana Reyes' },
    ],
  ];
  for (const [what, kind, text, fields] of labelledDocuments) {
    test(`labelled fields before guesses: ${what}`, () => assert.deepEqual(extractFields(kind, text, 'partnership.pdf'), fields));
  }

  test('dates in the forms people write them', () => {
    assert.deepEqual(datesIn('2024-03-14, 03/14/2024, 3/4/24, March 14, 2024, Sept 1 2024, Dec. 31, 2024, 13/45/2024'), [
      '2024-03-14', '2024-03-14', '2024-03-04', '2024-03-14', '2024-09-01', '2024-12-31',
    ]);
  });

  test('a form code only counts as its title, not as a word in a note', () => {
    assert.equal(classifyDocument('notes.txt', 'Call Ana about the missing brokerage 1099-B.'), 'other');
    assert.equal(classifyDocument('x.txt', '1099-B Proceeds From Broker\nFor calendar year 2024'), 'tax_form');
    assert.equal(classifyDocument('scan.pdf', ''), 'other');
    assert.equal(classifyDocument('W-2 Acme.pdf', ''), 'tax_form');
    assert.equal(classifyDocument('acme invoice.pdf', ''), 'invoice');
  });
});

describe('the pipeline stores what it reads', () => {
  let t: TestBackend;
  let db: SupabaseClient;
  before(async () => {
    t = await startTestBackend();
    db = await signedIn(t);
  });
  after(() => t.stop());

  test('an uploaded PDF is classified from its text, parsed page by page and its metadata extracted', async () => {
    const org = t.demo.orgId;
    const id = randomUUID();
    const name = 'statement_march.pdf';
    const up = await db.storage.from('files').upload(`${org}/${id}.pdf`, readFileSync(join(FOLDER, name)), { contentType: 'application/pdf' });
    assert.equal(up.error, null);
    for (let i = 0; i < 100 && !(await db.from('files').select('id').eq('id', id)).data?.length; i++) await new Promise((r) => setTimeout(r, 20));
    assert.equal((await db.from('files').update({ original_filename: name, source_path: `/clients/Reyes 2024/${name}` }).eq('id', id)).error, null);
    assert.equal((await db.from('jobs').insert({ org_id: org, file_id: id, kind: 'classify', created_by: t.demo.userId })).error, null);
    await t.control('pipeline/run', { orgId: org });

    const row = (await db.from('files').select('classification,reasoning,parsed_md,parsed_json,metadata').eq('id', id).single()).data!;
    assert.equal(row.classification, 'bank_statement');
    assert.equal(row.reasoning, 'Classified from its text.');
    assert.match(row.parsed_md, /^First Harbor Bank\nChecking Account Statement\n/);
    assert.deepEqual(row.parsed_json.metadata.pages, [1, 2, 3].map((page_number) => ({ page_number, original_orientation_angle: 0 })));
    assert.match(row.parsed_md, /Beginning balance 4,120\.55\n\n03\/04\/2024 Payroll deposit 2,625\.00\n03\/11\/2024 Lakeside Home Loans -1,480\.00\n\n03\/29\/2024/);
    assert.deepEqual(row.metadata, {
      metadataType: 'bank_statement',
      schema_version: '1',
      data: { document_title: name, institution_name: 'First Harbor Bank', account_holder_name: 'Ana Reyes', account_type: 'checking', statement_date: '2024-03-31' },
      page_analysis: { documents: [{ page_start: 1, page_end: 3, predicted_type: 'bank_statement', reasoning: 'One bank statement of 3 pages.' }] },
    });
  });
});
