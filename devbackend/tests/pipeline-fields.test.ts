import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fieldsOfText } from '../src/functions/pipeline.js';

describe('fields a document states itself', () => {
  test('"field: value" lines become metadata, plain numbers as numbers, other lines are ignored', () => {
    const pdfTail = '%PDF-1.3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\nvendor_name: Acme Corp\r\ninvoice_date: 2024-03-05\ntotal_amount: 1234.5\ninvoice_number: 001\n';
    assert.deepEqual(fieldsOfText(pdfTail), {
      vendor_name: 'Acme Corp',
      invoice_date: '2024-03-05',
      total_amount: 1234.5,
      invoice_number: '001',
    });
    assert.deepEqual(fieldsOfText('Title: not lower case\nnote:\n  indented: no\n'), {});
  });
});
