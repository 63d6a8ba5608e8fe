import type { App } from '../app.js';
import { asCaller } from '../db/as-caller.js';
import { jsonBody, sendJson, type Exchange } from '../http/exchange.js';
import { AccessDenied } from '../http/identity.js';
import { functionCaller } from './caller.js';

const MAX_IDS = 200;
const UUID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;

interface FileFacts {
  id: string;
  source_path: string | null;
  original_filename: string | null;
  classification: string | null;
  metadata: { data?: Record<string, unknown> } | null;
}

function family(classification: string | null): string | null {
  if (!classification) return null;
  if (classification === 'form_w2') return 'w2';
  if (classification === 'form_1099') return '1099_income';
  if (classification === 'form_1098') return '1098';
  return 'other';
}

function formName(classification: string | null): string | null {
  const names: Record<string, string> = { form_w2: 'W-2', form_1099: '1099', form_1098: '1098' };
  return classification ? (names[classification] ?? classification) : null;
}

function yearOf(path: string): number {
  const m = /(19|20)\d{2}(?!.*(19|20)\d{2})/.exec(path);
  return m ? Number(m[0]) : 0;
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
    body = (jsonBody(x) ?? {}) as Record<string, unknown>;
  } catch {
    return sendJson(x, 400, { error: 'Body is not JSON' });
  }
  const prior = body.priorYearFolderPath;
  const current = body.currentYearFolderPath;
  const ids = (v: unknown) => (Array.isArray(v) && v.length <= MAX_IDS && v.every((i) => typeof i === 'string' && UUID.test(i)) ? (v as string[]) : null);
  const priorIds = ids(body.priorFileIds);
  const currentIds = ids(body.currentFileIds);
  if (typeof prior !== 'string' || !prior.trim() || typeof current !== 'string' || !current.trim() || !priorIds || !currentIds)
    return sendJson(x, 400, { error: 'priorYearFolderPath, currentYearFolderPath, priorFileIds and currentFileIds are required' });

  const facts = await asCaller(app.engine, who, async (tx) => {
    const r = await tx.query(
      `select coalesce(json_agg(f), '[]'::json)::text as rows from (
         select id::text as id, source_path, original_filename, classification, metadata from public.files
          where org_id = $1::uuid and id::text in (select jsonb_array_elements_text($2::jsonb))) f`,
      [orgId, JSON.stringify([...priorIds, ...currentIds])],
    );
    return new Map((JSON.parse(String(r.rows[0].rows)) as FileFacts[]).map((f) => [f.id, f]));
  });
  const side = (folder: string, list: string[]) => {
    const files = list.map((id) => facts.get(id)).filter((f): f is FileFacts => !!f);
    const described = files.map((f) => ({
      path: f.source_path ?? f.original_filename ?? f.id,
      classification: f.classification,
      formName: formName(f.classification),
      issuerName: null,
      taxpayerName: null,
      taxYear: null,
      taxDocumentFamily: family(f.classification),
    }));
    const byForm = new Map<string, number>();
    for (const d of described) if (d.formName) byForm.set(d.formName, (byForm.get(d.formName) ?? 0) + 1);
    const byFam = new Map<string, number>();
    for (const d of described) if (d.taxDocumentFamily) byFam.set(d.taxDocumentFamily, (byFam.get(d.taxDocumentFamily) ?? 0) + 1);
    return {
      folderPath: folder.trim(),
      folderLabel: yearOf(folder),
      totalFiles: list.length,
      processedFiles: files.filter((f) => f.classification).length,
      files: described,
      byFormName: [...byForm].map(([name, count]) => ({ formName: name, taxDocumentFamily: null, count, issuers: [] })),
      byFamily: [...byFam].map(([fam, count]) => ({ taxDocumentFamily: fam, count })),
      labels: new Set(described.map((d) => d.formName).filter((n): n is string => !!n)),
      unclassified: list.length - files.filter((f) => f.classification).length,
    };
  };
  const p = side(prior, priorIds);
  const c = side(current, currentIds);
  const warnings: unknown[] = [];
  const unclassified = p.unclassified + c.unclassified;
  if (unclassified > 0) warnings.push({ type: 'unclassified_files', count: unclassified });
  const strip = ({ labels: _l, unclassified: _u, ...rest }: ReturnType<typeof side>) => rest;
  sendJson(x, 200, {
    priorYearFolderPath: p.folderPath,
    currentYearFolderPath: c.folderPath,
    priorYearLabel: p.folderLabel,
    currentYearLabel: c.folderLabel,
    clientName: null,
    documentChanges: {
      removed: [...p.labels].filter((l) => !c.labels.has(l)),
      added: [...c.labels].filter((l) => !p.labels.has(l)),
      continued: [...p.labels].filter((l) => c.labels.has(l)),
      issuerChanged: [],
    },
    followUpQuestions: [...p.labels].filter((l) => !c.labels.has(l)).map((l) => `Will you receive a ${l} this year?`),
    warnings,
    inventories: { prior: strip(p), current: strip(c) },
  });
}
