import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { filesNamed, intentOf, pagesNamed, searchTermOf, splitRanges, type Intent } from '../src/functions/demo-request.js';

describe('the demo model reads a request', () => {
  const intents: [string, Intent][] = [
    ['Hello, who are you?', 'chat'],
    ['', 'chat'],
    ['What documents do I have?', 'files'],
    ['Summarize the W-2', 'files'],
    ['Which files mention "First Bank"?', 'files'],
    ['Please organize these files', 'organize'],
    ['Rename my receipts', 'organize'],
    ['tidy up the folder', 'organize'],
    ['Merge the two invoices', 'pdf_edit'],
    ['split the statement after page 2', 'pdf_edit'],
    ['Rotate page 3', 'pdf_edit'],
    ['remove the blank pages from the scan', 'pdf_edit'],
    ['delete page 4 of the statement', 'pdf_edit'],
    ['Write an email to ana@example.com about her documents', 'email'],
    ['draft a note to the client', 'email'],
    ['Schedule a meeting with Ana tomorrow', 'appointment'],
    ['book an appointment for Monday about the files', 'appointment'],
  ];
  for (const [said, intent] of intents) test(`“${said}” → ${intent}`, () => assert.equal(intentOf(said), intent));

  const files = ['Acme invoice 0042.pdf', 'Acme invoice 0043.pdf', 'Globex invoice.pdf', 'W-2 Acme Corp 2024.pdf', 'bank statement.pdf'].map((name) => ({ name }));
  const named: [string, string[]][] = [
    ['merge Globex invoice.pdf and Acme invoice 0042.pdf', ['Globex invoice.pdf', 'Acme invoice 0042.pdf']],
    ['read the bank statement', ['bank statement.pdf']],
    ['what does invoice 0043 say', ['Acme invoice 0043.pdf']],
    ['show me the globex one', ['Globex invoice.pdf']],
    ['the acme invoice', ['Acme invoice 0042.pdf', 'Acme invoice 0043.pdf']],
    ['what about acme', []],
    ['tell me a story', []],
  ];
  for (const [said, names] of named) {
    test(`files named in “${said}”`, () => assert.deepEqual(filesNamed(said, files).map((f) => f.name), names));
  }

  const pages: [string, number, number[]][] = [
    ['rotate page 3', 5, [3]],
    ['remove pages 2-4', 5, [2, 3, 4]],
    ['remove pages 1, 3 and 5', 5, [1, 3, 5]],
    ['drop the first page and the last page', 5, [1, 5]],
    ['delete pages 4 to 2', 5, [2, 3, 4]],
    ['rotate it', 5, []],
  ];
  for (const [said, count, want] of pages) test(`pages of “${said}”`, () => assert.deepEqual(pagesNamed(said, count), want));

  test('split ranges: after a page, listed ranges, or none for one file per page', () => {
    assert.deepEqual(splitRanges('split after page 2', 4), [[1, 2], [3, 4]]);
    assert.deepEqual(splitRanges('split into pages 1-2 and 3-5', 5), [[1, 2], [3, 5]]);
    assert.equal(splitRanges('split it', 5), null);
  });

  const terms: [string, string | null][] = [
    ['Which files mention "First Bank"?', 'First Bank'],
    ['find mortgage interest', 'mortgage interest'],
    ['Do any documents contain Globex?', 'Globex'],
    ['search the files for the EIN 12-3456789', 'EIN 12-3456789'],
    ['find the files', null],
    ['What is in my documents?', null],
  ];
  for (const [said, term] of terms) test(`search term of “${said}”`, () => assert.equal(searchTermOf(said), term));
});
