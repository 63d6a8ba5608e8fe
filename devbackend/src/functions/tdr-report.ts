import type { App } from '../app.js';
import { asCaller } from '../db/as-caller.js';
import { jsonBody, sendJson, type Exchange } from '../http/exchange.js';
import { AccessDenied } from '../http/identity.js';
import { functionCaller } from './caller.js';
import { describeTaxDocument, documentLabel, familyOfForm, formText, type TaxDocument } from './tax-documents.js';

const MAX_IDS = 200;
const UUID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
const YEAR_COMPONENT = /^(19|20)\d{2}$/;
const YEAR_WORD = /(?<![\p{L}\p{N}_])((?:19|20)\d{2})(?![\p{L}\p{N}_])/u;

interface FileFacts {
  id: string;
  source_path: string | null;
  original_filename: string | null;
  classification: string | null;
  metadata: { data?: Record<string, unknown> } | null;
  has_markdown: boolean;
  failed: boolean;
}

interface Described extends TaxDocument {
  fact: FileFacts;
}

const normalise = (path: string) => path.replace(/\\/g, '/').replace(/\/+$/, '');

/** The year a folder stands for: a path component that is a year, else a year word in its last component. */
export function folderYear(path: string): number {
  const parts = normalise(path).split('/');
  const exact = parts.find((p) => YEAR_COMPONENT.test(p));
  if (exact) return Number(exact);
  const m = YEAR_WORD.exec(parts[parts.length - 1] ?? '');
  return m ? Number(m[1]) : 0;
}

/** The folder's name without its year: the client, when both folders agree on it. */
function clientOfFolder(path: string): string | null {
  const parts = normalise(path).split('/').filter((p) => p !== '');
  const named = [...parts].reverse().find((p) => !YEAR_COMPONENT.test(p));
  const name = named?.replace(YEAR_WORD, ' ').replace(/\s+/g, ' ').trim();
  return name ? name : null;
}

function mostCommon(values: (string | null)[]): string | null {
  const counts = new Map<string, number>();
  for (const v of values) if (v) counts.set(v, (counts.get(v) ?? 0) + 1);
  let best: string | null = null;
  for (const [v, n] of counts) if (best === null || n > (counts.get(best) ?? 0)) best = v;
  return best;
}

function idList(value: unknown): string[] | null {
  return Array.isArray(value) && value.length <= MAX_IDS && value.every((i) => typeof i === 'string' && UUID.test(i))
    ? [...new Set((value as string[]).map((i) => i.toLowerCase()))]
    : null;
}

function inventory(folder: string, ids: string[], facts: Map<string, FileFacts>) {
  const files = ids.map((id) => facts.get(id)!);
  const described = files.map((fact) => ({ fact, ...describeTaxDocument(fact) }));
  const byForm = new Map<string, { family: string; count: number; issuers: Set<string> }>();
  const byFamily = new Map<string, number>();
  for (const d of described) {
    if (!d.formName) continue;
    const entry = byForm.get(d.formName) ?? { family: familyOfForm(d.formName), count: 0, issuers: new Set<string>() };
    entry.count++;
    if (d.issuer) entry.issuers.add(d.issuer);
    byForm.set(d.formName, entry);
    byFamily.set(entry.family, (byFamily.get(entry.family) ?? 0) + 1);
  }
  return {
    described,
    shape: {
      folderPath: folder,
      folderLabel: folderYear(folder),
      totalFiles: files.length,
      processedFiles: files.filter((f) => f.classification !== null).length,
      files: described.map((d) => ({
        path: d.fact.source_path ?? d.fact.original_filename ?? d.fact.id,
        classification: d.fact.classification,
        formName: d.formName,
        issuerName: d.issuer,
        taxpayerName: d.taxpayer,
        taxYear: d.taxYear,
        taxDocumentFamily: d.formName ? familyOfForm(d.formName) : null,
      })),
      byFormName: [...byForm].map(([formName, e]) => ({ formName, taxDocumentFamily: e.family, count: e.count, issuers: [...e.issuers] })),
      byFamily: [...byFamily].map(([taxDocumentFamily, count]) => ({ taxDocumentFamily, count })),
    },
  };
}

const LEGAL_WORDS = new Set(['inc', 'incorporated', 'corp', 'corporation', 'co', 'company', 'ltd', 'limited', 'llc', 'llp', 'lp', 'plc', 'pc', 'pllc', 'na', 'fsb']);

/**
 * A party's name as compared across years: case, accents, punctuation and the legal form do not count,
 * so "Acme Corp" of one year's form is "ACME CORPORATION." of the next, and "Alder & Finch" is "Alder and Finch".
 */
export function partyKey(name: string | null): string {
  const words = (name ?? '')
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/\./g, '')
    .replace(/&/g, ' and ')
    .split(/[^\p{L}\p{N}]+/u)
    .filter((w) => w !== '');
  const kept = words.filter((w, i) => !(LEGAL_WORDS.has(w) && i > 0) && !(w === 'the' && i === 0));
  return (kept.length > 0 ? kept : words).join(' ');
}

/** Two taxpayers are the same person when their names agree, or when one form does not name one. */
function sameTaxpayer(a: TaxDocument, b: TaxDocument): boolean {
  const [x, y] = [partyKey(a.taxpayer), partyKey(b.taxpayer)];
  return x === '' || y === '' || x === y;
}

/**
 * Pairs the tax documents of two years: the same form, issuer and taxpayer continue; a form of the same
 * taxpayer whose issuer differs is an issuer change; the rest was dropped or is new.
 */
export function compareDocuments(prior: TaxDocument[], current: TaxDocument[]) {
  const left = prior.filter((d) => d.formName);
  const right = current.filter((d) => d.formName);
  const continued: string[] = [];
  const take = (list: TaxDocument[], match: (d: TaxDocument) => boolean) => {
    const i = list.findIndex(match);
    return i < 0 ? undefined : list.splice(i, 1)[0];
  };
  // Exact taxpayers pair first, so that a form naming nobody cannot take another taxpayer's match.
  for (const loose of [false, true]) {
    for (const d of [...left]) {
      const other = take(
        right,
        (c) => c.formName === d.formName && partyKey(c.issuer) === partyKey(d.issuer) && (loose ? sameTaxpayer(c, d) : partyKey(c.taxpayer) === partyKey(d.taxpayer)),
      );
      if (other) {
        take(left, (p) => p === d);
        continued.push(documentLabel(d));
      }
    }
  }
  const issuerChanged: { priorLabel: string; currentLabel: string; formName: string; taxDocumentFamily: string }[] = [];
  for (const d of [...left]) {
    const other = take(right, (c) => c.formName === d.formName && partyKey(c.taxpayer) === partyKey(d.taxpayer));
    if (!other) continue;
    take(left, (p) => p === d);
    issuerChanged.push({
      priorLabel: documentLabel(d),
      currentLabel: documentLabel(other),
      formName: d.formName!,
      taxDocumentFamily: familyOfForm(d.formName!),
    });
  }
  return { removed: left.map(documentLabel), added: right.map(documentLabel), continued, issuerChanged, left, right };
}

/** A document as a question to the client names it: the form as people write it ("1099-NEC"), then the issuer. */
const askedAbout = (d: TaxDocument) => documentLabel({ formName: d.formName ? formText(d.formName) : null, issuer: d.issuer, taxpayer: null });

function followUps(removed: TaxDocument[], added: TaxDocument[], changed: number, currentYear: number): string[] {
  const year = currentYear > 0 ? ` for ${currentYear}` : '';
  const questions = removed.map((d) => `Will you receive a ${askedAbout(d)} again${year}, or did that account or job end?`);
  for (const d of added) questions.push(`What is the new ${askedAbout(d)} for, and does it replace an earlier one?`);
  if (changed > 0) questions.push(`Please confirm the reason for the ${changed} change(s) of issuer since last year.`);
  return questions;
}

/** POST /functions/v1/generate-tdr-report: compares the classified files of two folders. */
export async function handleTdrReport(app: App, x: Exchange): Promise<void> {
  const orgId = x.url.searchParams.get('orgId') ?? '';
  let who;
  try {
    who = await functionCaller(app, x, orgId);
  } catch (e) {
    if (!(e instanceof AccessDenied)) throw e;
    return sendJson(x, e.status, { error: e.message });
  }
  let body: Record<string, unknown>;
  try {
    const parsed = jsonBody(x);
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) throw new Error('not an object');
    body = parsed as Record<string, unknown>;
  } catch {
    return sendJson(x, 400, { error: 'Body must be a JSON object' });
  }
  const prior = typeof body.priorYearFolderPath === 'string' ? body.priorYearFolderPath.trim() : '';
  const current = typeof body.currentYearFolderPath === 'string' ? body.currentYearFolderPath.trim() : '';
  const priorIds = idList(body.priorFileIds);
  const currentIds = idList(body.currentFileIds);
  if (!prior || !current || !priorIds || !currentIds)
    return sendJson(x, 400, {
      error: `priorYearFolderPath, currentYearFolderPath, priorFileIds and currentFileIds (at most ${MAX_IDS} UUIDs each) are required`,
    });
  if (normalise(prior) === normalise(current)) return sendJson(x, 400, { error: 'The two folders must differ' });

  // Under the caller's claims: rows of other organisations stay invisible, and are refused below.
  const facts = await asCaller(app.engine, who, async (tx) => {
    const r = await tx.query(
      `select coalesce(json_agg(f), '[]'::json)::text as rows from (
         select id::text as id, source_path, original_filename, classification, metadata,
                coalesce(parsed_md, '') <> '' as has_markdown,
                exists (select 1 from public.jobs j where j.file_id = files.id and j.status = 'failed') as failed
           from public.files
          where org_id = $1::uuid and id::text in (select jsonb_array_elements_text($2::jsonb))) f`,
      [orgId, JSON.stringify([...priorIds, ...currentIds])],
    );
    return new Map((JSON.parse(String(r.rows[0].rows)) as FileFacts[]).map((f) => [f.id, f]));
  });
  const unknown = [...priorIds, ...currentIds].filter((id) => !facts.has(id));
  if (unknown.length > 0) return sendJson(x, 400, { error: `${unknown.length} file id(s) are not files of this organisation` });

  const p = inventory(prior, priorIds, facts);
  const c = inventory(current, currentIds, facts);
  const all: Described[] = [...p.described, ...c.described];
  const changes = compareDocuments(p.described, c.described);

  const warnings: unknown[] = [];
  const failed = all.filter((d) => d.fact.failed).length;
  if (failed > 0) warnings.push({ type: 'failed_files', count: failed });
  const unclassified = all.filter((d) => d.fact.classification === null).length;
  if (unclassified > 0) warnings.push({ type: 'unclassified_files', count: unclassified });
  for (const [folder, side] of [[prior, p], [current, c]] as const) {
    for (const d of side.described) {
      const source = d.fact.source_path;
      if (source && !normalise(source).startsWith(`${normalise(folder)}/`))
        warnings.push({ type: 'stale_sidecar', fileId: d.fact.id, sourcePath: source });
    }
  }
  for (const d of all) if (d.fact.classification !== null && !d.fact.has_markdown) warnings.push({ type: 'missing_sidecar', fileId: d.fact.id });

  const priorClient = clientOfFolder(prior);
  const clientName = mostCommon(all.map((d) => d.taxpayer)) ?? (priorClient === clientOfFolder(current) ? priorClient : null);

  sendJson(x, 200, {
    priorYearFolderPath: prior,
    currentYearFolderPath: current,
    priorYearLabel: folderYear(prior),
    currentYearLabel: folderYear(current),
    clientName,
    documentChanges: {
      removed: changes.removed,
      added: changes.added,
      continued: changes.continued,
      issuerChanged: changes.issuerChanged,
    },
    followUpQuestions: followUps(changes.left, changes.right, changes.issuerChanged.length, folderYear(current)),
    warnings,
    inventories: { prior: p.shape, current: c.shape },
  });
}
