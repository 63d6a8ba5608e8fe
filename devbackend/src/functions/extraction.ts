import { pdfText } from './pdf-text.js';

/**
 * What the stand-in's processing reads from an ordinary document (a text PDF, a CSV export, a text
 * file): its text, its kind, and the fields the naming rules build a name from (the form, issuer and
 * taxpayer of a tax form and its year; the vendor, date, number and total of an invoice or receipt; the
 * institution, holder and date of a statement). Word rules over the text, no guessing beyond them: a field
 * the text does not state stays absent.
 */

export interface DocumentText {
  /** The text, pages joined by blank lines. */
  text: string;
  /** The text of each page; one page for a text file. */
  pages: string[];
  isPdf: boolean;
}

const TEXT_TYPES = /^(text\/|application\/(json|xml|csv))/;

export function documentText(data: Buffer | null, contentType: string, filename: string): DocumentText {
  if (!data) return { text: '', pages: [], isPdf: /\.pdf$/i.test(filename) };
  const pdf = pdfText(data);
  if (pdf) return { text: pdf.pages.join('\n\n'), pages: pdf.pages, isPdf: true };
  if (TEXT_TYPES.test(contentType) || /\.(csv|txt|md|tsv)$/i.test(filename)) {
    const text = data.toString('utf8').replace(/^\uFEFF/, '');
    return { text, pages: [text], isPdf: false };
  }
  return { text: '', pages: [], isPdf: false };
}

export type Fields = Record<string, string | number>;

// ---- reading values ------------------------------------------------------------------------------

const MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
const MONTH_WORD = String.raw`(jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\.?`;
const DATE = new RegExp(
  String.raw`\b(?:((?:19|20)\d{2})-(\d{1,2})-(\d{1,2})|(\d{1,2})/(\d{1,2})/((?:19|20)?\d{2})|${MONTH_WORD}\s+(\d{1,2}),?\s+((?:19|20)\d{2}))\b`,
  'gi',
);

const iso = (y: number, m: number, d: number) =>
  m >= 1 && m <= 12 && d >= 1 && d <= 31 ? `${y}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}` : null;

/** Every date of a text, as ISO dates, in order. */
export function datesIn(text: string): string[] {
  const out: string[] = [];
  for (const m of text.matchAll(DATE)) {
    let date: string | null = null;
    if (m[1]) date = iso(Number(m[1]), Number(m[2]), Number(m[3]));
    else if (m[4]) {
      const year = Number(m[6]!.length === 2 ? `20${m[6]}` : m[6]);
      date = iso(year, Number(m[4]), Number(m[5]));
    } else if (m[7]) date = iso(Number(m[9]), MONTHS.indexOf(m[7].slice(0, 3).toLowerCase()) + 1, Number(m[8]));
    if (date) out.push(date);
  }
  return out;
}

const AMOUNT = /-?\$?\s?((?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d{2})?)(?![\d/-])/g;

/** The last amount of a text: a label's own box number or words come before its value. */
function amountOf(text: string): number | null {
  const all = [...text.matchAll(AMOUNT)];
  const m = all.at(-1);
  if (!m) return null;
  const value = Number(m[1]!.replace(/,/g, ''));
  return Number.isFinite(value) ? value : null;
}

const lines = (text: string) => text.split(/\r?\n/).map((l) => l.replace(/\s+/g, ' ').trim()).filter((l) => l !== '');

/**
 * The value a label gives: the rest of its line after a colon, else (for `sameLine` values such as
 * amounts) the rest of its line, else the next line (as forms print a box's label above its value).
 * `label` matches from the line's start, after an optional box letter or number.
 */
function labelled(text: string, label: RegExp, accept: (v: string) => boolean = (v) => v !== '', sameLine = false): string | null {
  const all = lines(text);
  const at = new RegExp(String.raw`^(?:(?:[a-z]|\d{1,2}[a-z]?)\s+)?(?:${label.source})`, 'i');
  for (let i = 0; i < all.length; i++) {
    const m = at.exec(all[i]!);
    if (!m) continue;
    const rest = all[i]!.slice(m[0].length);
    const colon = m[0].endsWith(':') ? rest.trim() : /^[^:]{0,40}:\s*(.+)$/.exec(rest)?.[1]?.trim();
    if (colon !== undefined) {
      if (accept(colon)) return colon;
      continue;
    }
    if (sameLine && accept(rest.trim())) return rest.trim();
    const next = all[i + 1];
    if (next && accept(next)) return next;
  }
  return null;
}

const isName = (v: string) => /\p{L}{2}/u.test(v) && !/^(?:[a-z]\s)?(?:employer|employee|payer|recipient|filer|student|borrower|lender)'?s\b/i.test(v) && v.length <= 80;

function labelledDate(text: string, label: RegExp): string | null {
  const v = labelled(text, label, (x) => datesIn(x).length > 0);
  const dates = v ? datesIn(v) : [];
  return dates.at(-1) ?? null;
}

/**
 * The date a label gives when other dates may share its line: "Date: 03/14/2025 Due: 04/13/2025" gives the
 * first; a header "Invoice date Due date" over "03/14/2025 04/13/2025" gives the one in the label's column.
 */
function labelledFirstDate(text: string, label: RegExp): string | null {
  const all = lines(text);
  const at = new RegExp(String.raw`(?:^|\s)(?:${label.source})\s*:?\s*`, 'i');
  for (let i = 0; i < all.length; i++) {
    const m = at.exec(all[i]!);
    if (!m) continue;
    const after = datesIn(all[i]!.slice(m.index + m[0].length));
    if (after.length > 0) return after[0]!;
    const column = (all[i]!.slice(0, m.index).match(/\bdate\b|\bdue\b/gi) ?? []).length;
    const below = all[i + 1] ? datesIn(all[i + 1]!) : [];
    if (below.length > column) return below[column]!;
  }
  return null;
}

function labelledAmount(text: string, label: RegExp): number | null {
  const v = labelled(text, label, (x) => amountOf(x) !== null, true);
  return v ? amountOf(v) : null;
}

/** A company or person name as written, without a trailing address or account fragment. */
function cleanName(v: string | null): string | null {
  if (!v) return null;
  const name = v.split(/\s{2,}|\s[|•]\s|,\s*\d/)[0]!.replace(/[\s,;:.-]+$/, '').trim();
  return name.length >= 2 ? name : null;
}

// ---- kinds ---------------------------------------------------------------------------------------

/** Each form by its code as printed; most specific first, as a 1099-INT's text also says "1099". */
const FORMS: [string, string][] = [
  ['w_2_g', String.raw`W-?2-?G`],
  ['w_2', String.raw`W-?2(?!-?G)`],
  ['ssa_1099', String.raw`SSA-1099`],
  ['1099_int', String.raw`1099-INT`],
  ['1099_div', String.raw`1099-DIV`],
  ['1099_nec', String.raw`1099-NEC`],
  ['1099_misc', String.raw`1099-MISC`],
  ['1099_b', String.raw`1099-B`],
  ['1099_r', String.raw`1099-R`],
  ['1099_g', String.raw`1099-G`],
  ['1099_k', String.raw`1099-K`],
  ['1099_sa', String.raw`1099-SA`],
  ['1098_t', String.raw`1098-T`],
  ['1098_e', String.raw`1098-E`],
  ['1098', String.raw`1098(?!-)`],
  ['5498', String.raw`5498(?!-)`],
  ['k_1_1065', String.raw`Schedule K-1\s*\(Form 1065\)`],
  ['k_1_1120_s', String.raw`Schedule K-1\s*\(Form 1120-?S\)`],
];

/** A form's title: "Form 1099-INT" anywhere, or the code opening a line (after a year), as forms print it. */
const FORM_TITLES = FORMS.map(([form, code]) => ({
  form,
  // (?!\w), not \b: a code may end in ")" ("Schedule K-1 (Form 1065)"), after which no word boundary is.
  pattern: new RegExp(String.raw`\bForm\s+${code}(?!\w)|^\s*(?:(?:19|20)\d{2}\s+)?${code}(?!\w)|\b${code}\s+Wage and Tax Statement`, 'im'),
}));

/** The parties of a form as its boxes name them: [issuer labels, taxpayer labels]. */
const PARTIES: Record<string, [RegExp, RegExp]> = {
  w_2: [/employer'?s name|employer\b/, /employee'?s (?:first )?name|employee\b/],
  '1098': [/(?:recipient'?s\/)?lender'?s name|lender\b/, /(?:payer'?s\/)?borrower'?s name|borrower\b/],
  '1098_e': [/(?:recipient'?s\/)?lender'?s name|lender\b/, /borrower'?s name|borrower\b/],
  k_1_1065: [/partnership'?s name/, /partner'?s name/],
  k_1_1120_s: [/corporation'?s name/, /shareholder'?s name/],
};
const DEFAULT_PARTIES: [RegExp, RegExp] = [/payer'?s name|payer\b|filer'?s name|issuer\b/, /recipient'?s name|recipient\b|taxpayer\b/];

export function formOf(text: string): string | null {
  const head = text.slice(0, 4000);
  return FORM_TITLES.find((r) => r.pattern.test(head))?.form ?? null;
}

/** The kind of a document, from its text, else from its file name. */
export function classifyDocument(filename: string, text: string): string {
  return classifyText(text) ?? classifyByName(filename);
}

/** The kind a document's text shows, if it shows one. */
export function classifyText(text: string): string | null {
  const t = text.slice(0, 6000);
  if (formOf(t)) return 'tax_form';
  if (/\b(donation|contribution|gift)s?\b/i.test(t) && /\b(tax[- ]deductible|501\(c\)\(3\)|no goods or services)\b/i.test(t)) return 'donation_receipt';
  if (/\b(property tax|real estate tax|tax bill)\b/i.test(t) && /\b(parcel|assessed|installment|due)\b/i.test(t)) return 'tax_bill';
  if (/\b(pay stub|earnings statement|pay date|net pay)\b/i.test(t)) return 'pay_stub';
  if (/\binvoice\b/i.test(t) && /\b(invoice (?:no|number|#|date)|bill to|amount due|total due|balance due)\b/i.test(t)) return 'invoice';
  if (/\b(kwh|therms|electric|natural gas|water service|utility)\b/i.test(t) && /\b(amount due|total due|service period|billing period)\b/i.test(t)) return 'utility_bill';
  if (/\b(brokerage|investment account|portfolio)\b/i.test(t) && /\bstatement\b/i.test(t)) return 'brokerage_statement';
  if (/\bmortgage\b/i.test(t) && /\b(statement|payment due|principal balance)\b/i.test(t)) return 'mortgage_statement';
  if (/\b(checking|savings)\b/i.test(t) && /\b(statement|beginning balance|opening balance|ending balance)\b/i.test(t)) return 'bank_statement';
  if (/^\s*date\s*,\s*description\s*,.*amount/im.test(t)) return 'bank_statement';
  if (/\breceipt\b|\bthank you for (?:your )?(?:purchase|order|shopping)\b/i.test(t) && /\btotal\b/i.test(t)) return 'receipt';
  return null;
}

/** A kind guessed from the file name alone, for documents without text. */
export function classifyByName(filename: string): string {
  const n = filename.toLowerCase();
  if (/w-?2|1099|1098|5498|k-?1\b/.test(n)) return 'tax_form';
  if (/invoice/.test(n)) return 'invoice';
  if (/receipt/.test(n)) return 'receipt';
  if (/statement/.test(n)) return 'bank_statement';
  return 'other';
}

// ---- fields per kind -----------------------------------------------------------------------------

function yearOf(text: string, patterns: RegExp[]): number | null {
  for (const p of patterns) {
    const m = p.exec(text);
    if (m) return Number(m[1]);
  }
  return null;
}

const TAX_YEAR = [
  /\b(?:tax year|for (?:calendar )?year|calendar year|year)\s*:?\s*((?:19|20)\d{2})\b/i,
  /\b((?:19|20)\d{2})\s+Form\s+(?:W-?2|10\d\d|5498)/i,
  /\bForm\s+(?:W-?2|10\d\d(?:-[A-Z]+)?|5498)\b[^\n]{0,60}?\b((?:19|20)\d{2})\b/i,
  /\bWage and Tax Statement\s+((?:19|20)\d{2})\b/i,
];

function set(fields: Fields, key: string, value: string | number | null | undefined) {
  if (value !== null && value !== undefined && value !== '') fields[key] = value;
}

function taxFormFields(text: string): Fields {
  const fields: Fields = {};
  const form = formOf(text)!;
  set(fields, 'form_name', form);
  set(fields, 'tax_year', yearOf(text, TAX_YEAR));
  const [issuer, taxpayer] = PARTIES[form] ?? DEFAULT_PARTIES;
  set(fields, 'issuer_name', cleanName(labelled(text, issuer, isName)));
  set(fields, 'taxpayer_name', cleanName(labelled(text, taxpayer, isName)));
  if (form === '1098_t') {
    set(fields, 'college_name', fields.issuer_name);
    set(fields, 'tuition_student_name', cleanName(labelled(text, /student'?s name|student\b/, isName)) ?? fields.taxpayer_name);
  }
  if (form === '1098') {
    if (/\brental\b/i.test(text)) set(fields, 'property_type', 'rental');
    else if (/\b(primary|principal) residence\b|\bmain home\b/i.test(text)) set(fields, 'property_type', 'primary');
    set(fields, 'mortgage_interest', labelledAmount(text, /(?:1\s+)?mortgage interest received/));
  }
  if (/^w_2/.test(form)) {
    set(fields, 'wages', labelledAmount(text, /(?:1\s+)?wages,? tips,? other comp(?:ensation)?/));
    set(fields, 'federal_income_tax_withheld', labelledAmount(text, /(?:2\s+)?federal income tax withheld/));
  }
  if (form === '1099_int') set(fields, 'interest_income', labelledAmount(text, /(?:1\s+)?interest income/));
  if (form === '1099_div') set(fields, 'ordinary_dividends', labelledAmount(text, /(?:1a\s+)?total ordinary dividends/));
  if (form === '1099_nec') set(fields, 'nonemployee_compensation', labelledAmount(text, /(?:1\s+)?nonemployee compensation/));
  if (form === '1099_r') set(fields, 'gross_distribution', labelledAmount(text, /(?:1\s+)?gross distribution/));
  return fields;
}

/** Labels of the party an invoice is addressed to: its customer, never its vendor. */
const CUSTOMER = /^(?:bill(?:ed)? to|sold to|ship(?:ped)? to|customer|client|invoice to)\b/i;

/** The first line that reads like a business name: the letterhead of an invoice or a receipt. */
function letterhead(text: string): string | null {
  const head = lines(text).slice(0, 8);
  for (let i = 0; i < head.length; i++) {
    const l = head[i]!;
    // A customer's block ("Bill to" and the name below it) is not the letterhead.
    if (CUSTOMER.test(l)) {
      if (/^[^:]*:?\s*$/.test(l.replace(CUSTOMER, ''))) i++;
      continue;
    }
    if (/\b(invoice|receipt|statement|bill|page \d|date|total)\b/i.test(l) || datesIn(l).length > 0 || !/\p{L}{3}/u.test(l)) continue;
    return cleanName(l);
  }
  return null;
}

function invoiceFields(text: string): Fields {
  const f: Fields = {};
  // Labelled fields first ("From", "Invoice date"), then the guesses: the letterhead, the first date.
  set(f, 'vendor_name', cleanName(labelled(text, /(?:vendor|from|seller|sold by|issued by|remit(?: payment)? to)\b/, isName)) ?? letterhead(text));
  const notDue = datesIn(
    lines(text)
      .filter((l) => !/\b(?:due|pay by|payment date)\b/i.test(l))
      .join('\n'),
  );
  set(
    f,
    'invoice_date',
    labelledFirstDate(text, /invoice date|date of issue|issue date|invoice dated|date issued/) ??
      labelledFirstDate(text, /(?<!(?:due|paid)\s)date(?!\s*(?:due|paid))\b/) ??
      notDue[0] ??
      datesIn(text)[0],
  );
  set(f, 'invoice_number', /\binvoice\s*(?:no\.?|number|#)\s*:?\s*([A-Z0-9][A-Z0-9-]{0,30})/i.exec(text)?.[1]);
  set(f, 'total_amount', labelledAmount(text, /(?:total due|amount due|balance due|invoice total|total)\b/));
  return f;
}

function receiptFields(text: string): Fields {
  const f: Fields = {};
  set(f, 'vendor_name', letterhead(text));
  set(f, 'receipt_date', labelledDate(text, /(?:date|purchase date|transaction date)\b/) ?? datesIn(text)[0]);
  set(f, 'total_amount', labelledAmount(text, /(?:grand total|total paid|amount paid|total)\b(?!\s*items)/));
  return f;
}

function statementDate(text: string): string | null {
  const period = labelled(text, /(?:statement period|billing period|service period|period)\b/, (v) => datesIn(v).length > 0);
  if (period) return datesIn(period).at(-1)!;
  return labelledDate(text, /(?:statement date|closing date|as of|date)\b/) ?? datesIn(text).at(-1) ?? null;
}

function accountType(text: string): string | null {
  if (/\bsavings\b/i.test(text)) return 'savings';
  if (/\bchecking\b/i.test(text)) return 'checking';
  if (/\bmoney market\b/i.test(text)) return 'money_market';
  return null;
}

function bankFields(text: string): Fields {
  const f: Fields = {};
  set(f, 'institution_name', cleanName(labelled(text, /(?:bank|institution|financial institution)\s*:/, isName)) ?? letterhead(text));
  set(f, 'account_holder_name', cleanName(labelled(text, /(?:account holder|account owner|customer|prepared for)\b/, isName)));
  set(f, 'account_type', accountType(text));
  set(f, 'statement_date', statementDate(text));
  return f;
}

/** A CSV export: its preamble names the bank and account; its rows date the statement by their last day. */
function csvFields(text: string): Fields {
  const f: Fields = {};
  const all = lines(text);
  const header = all.findIndex((l) => /^date\s*,/i.test(l));
  const preamble = all.slice(0, Math.max(0, header)).join('\n');
  set(f, 'institution_name', cleanName(labelled(preamble, /(?:bank|institution)\s*:/, isName)));
  set(f, 'account_holder_name', cleanName(labelled(preamble, /(?:account holder|account owner|customer)\b/, isName)));
  set(f, 'account_type', accountType(preamble));
  const dates = all.slice(header + 1).flatMap((l) => datesIn(l.split(',')[0] ?? '')).sort();
  set(f, 'statement_date', dates.at(-1));
  return f;
}

const UTILITIES: [RegExp, string][] = [
  [/\bkwh|electric/i, 'electric'],
  [/\btherms|natural gas/i, 'gas'],
  [/\bwater\b/i, 'water'],
  [/\binternet|broadband/i, 'internet'],
];

function utilityFields(text: string): Fields {
  const f: Fields = {};
  set(f, 'provider_name', letterhead(text));
  set(f, 'utility_type', UTILITIES.find(([p]) => p.test(text))?.[1] ?? 'other');
  set(f, 'account_holder_name', cleanName(labelled(text, /(?:account holder|customer name|customer|service for)\b/, isName)));
  set(f, 'period_end', statementDate(text));
  set(f, 'total_amount', labelledAmount(text, /(?:total amount due|amount due|total due)\b/));
  return f;
}

function donationFields(text: string): Fields {
  const f: Fields = {};
  set(f, 'charity_name', letterhead(text));
  set(f, 'donor_name', cleanName(labelled(text, /donor(?: name)?\s*:/, isName) ?? /^Dear\s+([^,\n]{2,80}),/m.exec(text)?.[1] ?? null));
  const date = labelledDate(text, /(?:date of (?:donation|gift|contribution)|donation date|gift date|date received|date)\b/) ?? datesIn(text)[0];
  set(f, 'donation_date', date);
  set(f, 'donation_amount', labelledAmount(text, /(?:amount|donation amount|gift amount|contribution amount)\b/));
  if (date) set(f, 'tax_year', Number(date.slice(0, 4)));
  return f;
}

function taxBillFields(text: string): Fields {
  const f: Fields = {};
  set(f, 'jurisdiction_name', letterhead(text));
  set(f, 'bill_type', /\b(vehicle|motor vehicle)\b/i.test(text) ? 'vehicle' : /\bpersonal property\b/i.test(text) ? 'personal_property' : 'property');
  set(f, 'tax_year', yearOf(text, [/\b((?:19|20)\d{2})\s+(?:property|real estate) tax/i, /\btax year\s*:?\s*((?:19|20)\d{2})/i]));
  // The street line alone: the town is the folder's business, and a comma has no place in a file name.
  set(f, 'property_address', cleanName(labelled(text, /(?:property address|property location|situs address)\b/, (v) => /\d/.test(v))?.split(',')[0] ?? null));
  set(f, 'taxpayer_name', cleanName(labelled(text, /(?:owner|taxpayer|owner name)\b/, isName)));
  set(f, 'total_amount', labelledAmount(text, /(?:total tax|total due|amount due)\b/));
  return f;
}

function payStubFields(text: string): Fields {
  const f: Fields = {};
  set(f, 'employer_name', cleanName(labelled(text, /(?:employer|company)\b/, isName)) ?? letterhead(text));
  set(f, 'employee_name', cleanName(labelled(text, /(?:employee|employee name)\b/, isName)));
  set(f, 'pay_date', labelledDate(text, /(?:pay date|check date|payment date)\b/));
  set(f, 'net_pay', labelledAmount(text, /net pay\b/));
  return f;
}

function mortgageFields(text: string): Fields {
  const f: Fields = {};
  set(f, 'lender_name', letterhead(text));
  set(f, 'borrower_name', cleanName(labelled(text, /(?:borrower|prepared for)\b/, isName)));
  set(f, 'statement_date', labelledDate(text, /(?:statement date|date)\b/) ?? datesIn(text)[0]);
  return f;
}

/** The metadata fields a document's text states, for its kind. */
export function extractFields(kind: string, text: string, filename: string): Fields {
  if (text.trim() === '') return {};
  const csv = /\.csv$/i.test(filename) || /^\s*date\s*,/im.test(text.slice(0, 2000));
  switch (kind) {
    case 'tax_form':
      return formOf(text) ? taxFormFields(text) : {};
    case 'invoice':
      return invoiceFields(text);
    case 'receipt':
      return receiptFields(text);
    case 'bank_statement':
      return csv ? csvFields(text) : bankFields(text);
    case 'brokerage_statement':
      return bankFields(text);
    case 'utility_bill':
      return utilityFields(text);
    case 'donation_receipt':
      return donationFields(text);
    case 'tax_bill':
      return taxBillFields(text);
    case 'pay_stub':
      return payStubFields(text);
    case 'mortgage_statement':
      return mortgageFields(text);
    default:
      return {};
  }
}
