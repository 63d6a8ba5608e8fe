import type { Engine, Tx } from '../db/engine.js';
import { asService } from '../db/as-caller.js';
import { RealtimeHub } from '../realtime/hub.js';
import { classifyByName, classifyText, documentText, extractFields } from './extraction.js';

interface JobRow {
  id: string;
  org_id: string;
  file_id: string;
  kind: string;
  status: string;
  error_message: string | null;
  completed_at: string | null;
}

const JOB_COLUMNS = `id::text as id, org_id::text as org_id, file_id::text as file_id, kind, status, error_message,
  to_json(completed_at) #>> '{}' as completed_at`;
const TEXT_TYPES = /^(text\/|application\/(json|xml|csv))/;

/**
 * Stands in for the processing service: takes queued jobs through running to completed, fills the
 * file's analyses, queues the follow-up jobs of a classification, and announces every change.
 */
export class Pipeline {
  /** Pause between two state changes, so that clients see each one. */
  stepMs = 100;
  /** Run on every orchestrator call; tests switch this off to drive jobs themselves. */
  auto = true;
  /** Metadata fields a test scripts for the documents of a file name, as the extraction would read them. */
  readonly extractions = new Map<string, Record<string, unknown>>();
  private chain: Promise<unknown> = Promise.resolve();

  constructor(
    private readonly engine: Engine,
    private readonly hub: RealtimeHub,
  ) {}

  /** Processes every queued job (of `orgIds`, or all), one run at a time; resolves with the jobs touched. */
  run(orgIds: string[] | null): Promise<number> {
    const next = this.chain.then(() => this.drain(orgIds));
    this.chain = next.catch(() => undefined);
    return next;
  }

  idle(): Promise<unknown> {
    return this.chain;
  }

  /** Sets a job's status as a test demands, announcing it. */
  async force(jobId: string, status: string, errorMessage: string | null): Promise<JobRow | null> {
    return this.change(jobId, status, errorMessage);
  }

  private async drain(orgIds: string[] | null): Promise<number> {
    let touched = 0;
    for (;;) {
      const job = await asService(this.engine, async (tx) => {
        const r = await tx.query(
          `select ${JOB_COLUMNS} from public.jobs
            where status = 'created' and ($1::jsonb is null or org_id::text in (select jsonb_array_elements_text($1::jsonb)))
            order by created_at, id limit 1`,
          [orgIds ? JSON.stringify(orgIds) : null],
        );
        return (r.rows[0] as unknown as JobRow) ?? null;
      });
      if (!job) return touched;
      touched++;
      await this.process(job);
    }
  }

  private async process(job: JobRow): Promise<void> {
    await this.change(job.id, 'running', null);
    await this.pause();
    try {
      await asService(this.engine, (tx) => this.analyse(tx, job));
      await this.change(job.id, 'completed', null);
    } catch (e) {
      await this.change(job.id, 'failed', (e as Error).message);
      return;
    }
    if (job.kind === 'classify') {
      for (const kind of ['parse', 'extract']) {
        const created = await asService(this.engine, (tx) =>
          tx.query(
            `insert into public.jobs (org_id, file_id, kind) values ($1::uuid, $2::uuid, $3)
             on conflict do nothing returning ${JOB_COLUMNS}`,
            [job.org_id, job.file_id, kind],
          ),
        );
        const row = created.rows[0] as unknown as JobRow | undefined;
        if (row) this.announce(row);
      }
    }
    await this.pause();
  }

  private async change(jobId: string, status: string, errorMessage: string | null): Promise<JobRow | null> {
    const r = await asService(this.engine, (tx) =>
      tx.query(
        `update public.jobs set status = $2, error_message = $3,
                completed_at = case when $2 in ('completed', 'failed') then now() else null end
          where id = $1::uuid returning ${JOB_COLUMNS}`,
        [jobId, status, errorMessage],
      ),
    );
    const row = r.rows[0] as unknown as JobRow | undefined;
    if (row) this.announce(row);
    return row ?? null;
  }

  private announce(job: JobRow): void {
    this.hub.broadcast(RealtimeHub.jobStatusTopic(job.org_id), 'job_status_changed', {
      file_id: job.file_id,
      pipeline_job_id: job.id,
      kind: job.kind,
      status: job.status,
      error_message: job.error_message,
      completed_at: job.completed_at,
    });
  }

  private pause(): Promise<void> {
    return this.stepMs > 0 ? new Promise((r) => setTimeout(r, this.stepMs)) : Promise.resolve();
  }

  /** What each job kind writes into the file row. */
  private async analyse(tx: Tx, job: JobRow): Promise<void> {
    const f = await tx.query(
      // Only the job's organisation's file and objects: the service reads past row-level security.
      `select f.original_filename, f.content_type, o.data
         from public.files f
         left join storage.objects o
           on o.bucket_id = 'files' and o.name = f.storage_path and app.path_org(o.name) = f.org_id
        where f.id = $1::uuid and f.org_id = $2::uuid`,
      [job.file_id, job.org_id],
    );
    const file = f.rows[0];
    if (!file) throw new Error('File not found');
    const filename = String(file.original_filename ?? 'file');
    const data = file.data ? Buffer.from(file.data as Uint8Array) : null;
    const doc = documentText(data, String(file.content_type ?? ''), filename);
    const shown = classifyText(doc.text);
    const kind = shown ?? classifyByName(filename);
    if (job.kind === 'classify') {
      const from = shown ? 'its text' : `the file name "${filename}"`;
      await tx.query(
        `update public.files set classification = $2, confidence = 0.9, reasoning = $3, updated_at = now() where id = $1::uuid`,
        [job.file_id, kind, `Classified from ${from}.`],
      );
    } else if (job.kind === 'parse' || job.kind === 'split') {
      const text = doc.text.trim() !== '' ? doc.text : `# ${filename}\n\nNo text layer was found in this document.`;
      const lines = text.split('\n').length;
      const pages = Array.from({ length: Math.max(1, doc.pages.length) }, (_, i) => ({ page_number: i + 1, original_orientation_angle: 0 }));
      await tx.query(
        `update public.files set parsed_md = $2, parsed_json = $3::jsonb, updated_at = now() where id = $1::uuid`,
        [job.file_id, text, JSON.stringify({ metadata: { pages, lines }, content: text })],
      );
    } else if (job.kind === 'extract') {
      // Other documents may state their fields too, on lines of their own (a PDF after its end marker).
      const encoding = TEXT_TYPES.test(String(file.content_type ?? '')) ? 'utf8' : 'latin1';
      const stated = data ? fieldsFromText(data.toString(encoding)) : {};
      const pageCount = Math.max(1, doc.pages.length);
      const metadata = {
        metadataType: kind,
        schema_version: '1',
        data: { document_title: filename, ...extractFields(kind, doc.text, filename), ...stated, ...(this.extractions.get(filename) ?? {}) },
        ...(doc.isPdf
          ? { page_analysis: { documents: [{ page_start: 1, page_end: pageCount, predicted_type: kind, reasoning: `One ${kind.replace(/_/g, ' ')} of ${pageCount} page${pageCount === 1 ? '' : 's'}.` }] } }
          : {}),
      };
      await tx.query(`update public.files set metadata = $2::jsonb, updated_at = now() where id = $1::uuid`, [job.file_id, JSON.stringify(metadata)]);
    }
  }
}

/**
 * The metadata a text document states about itself, one "field_name: value" line each; numbers stay
 * numbers. Enough for tests and demos to give documents real fields to name them by.
 */
export function fieldsFromText(text: string): Record<string, string | number> {
  const fields: Record<string, string | number> = {};
  for (const line of text.split(/\r?\n/)) {
    const m = /^([a-z][a-z0-9_]{0,63}):[ \t]*(.*\S)[ \t]*$/.exec(line);
    if (!m || m[1] === '__proto__' || m[1] === 'constructor' || m[1] === 'prototype') continue;
    const value = m[2]!;
    fields[m[1]!] = /^-?\d+(\.\d+)?$/.test(value) && value.length < 16 ? Number(value) : value;
  }
  return fields;
}
