import type { App } from '../app.js';
import { hashPassword } from '../auth/passwords.js';
import { asService } from '../db/as-caller.js';
import { jsonBody, sendJson, type Exchange } from '../http/exchange.js';
import { RealtimeHub } from '../realtime/hub.js';
import type { ModelScript } from '../functions/scripted-model.js';

const UUID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
const ROLES = new Set(['owner', 'admin', 'member']);

class ControlError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

function object(x: Exchange): Record<string, unknown> {
  let b: unknown;
  try {
    b = jsonBody(x) ?? {};
  } catch {
    throw new ControlError(400, 'body is not JSON');
  }
  if (!b || typeof b !== 'object' || Array.isArray(b)) throw new ControlError(400, 'body must be a JSON object');
  return b as Record<string, unknown>;
}

function uuid(v: unknown, what: string): string {
  if (typeof v !== 'string' || !UUID.test(v)) throw new ControlError(400, `${what} must be a UUID`);
  return v;
}

/** /__control/…: the test API (test mode only, loopback callers only). */
export async function handleControl(app: App, x: Exchange): Promise<void> {
  try {
    const route = `${x.method} ${x.path}`;
    const m = (re: RegExp) => re.exec(x.path);
    if (route === 'GET health') return sendJson(x, 200, { ok: true });

    if (route === 'POST model/scripts') {
      const b = object(x);
      const scripts = b.scripts;
      if (!Array.isArray(scripts) || scripts.some((s) => !s || typeof s !== 'object'))
        throw new ControlError(400, 'scripts must be a list of objects');
      const id = typeof b.conversationId === 'string' && b.conversationId ? b.conversationId : '*';
      return sendJson(x, 200, { queued: app.model.enqueue(id, scripts as ModelScript[]) });
    }
    if (route === 'GET model/requests') return sendJson(x, 200, app.model.requests);
    if (route === 'GET model/unexpected')
      return sendJson(x, 200, app.model.requests.filter((r) => r.answered === 'unexpected'));
    if (route === 'GET model/pending') return sendJson(x, 200, app.model.pending());
    if (route === 'GET model/refused')
      return sendJson(x, 200, app.model.requests.filter((r) => r.answered === 'refused'));
    if (route === 'POST model/strict') {
      const b = object(x);
      if (typeof b.strict !== 'boolean') throw new ControlError(400, 'strict must be true or false');
      if (b.conversationId !== undefined) {
        const id = uuid(b.conversationId, 'conversationId');
        if (b.strict) app.model.strictConversations.add(id);
        else app.model.strictConversations.delete(id);
        return sendJson(x, 200, { strict: b.strict, conversationId: id });
      }
      app.model.strict = b.strict;
      return sendJson(x, 200, { strict: app.model.strict });
    }
    if (route === 'POST model/demo') {
      const b = object(x);
      if (typeof b.demo !== 'boolean') throw new ControlError(400, 'demo must be true or false');
      app.model.demo = b.demo;
      return sendJson(x, 200, { demo: app.model.demo });
    }
    if (route === 'DELETE model') {
      app.model.reset();
      return sendJson(x, 200, { ok: true });
    }

    if (route === 'GET requests') {
      const after = Number(x.url.searchParams.get('after') ?? 0) || 0;
      return sendJson(x, 200, app.requests.list(x.url.searchParams.get('prefix') ?? undefined, after));
    }
    if (route === 'DELETE requests') {
      app.requests.clear();
      return sendJson(x, 200, { ok: true });
    }

    if (route === 'POST faults') return sendJson(x, 200, { id: app.faults.add(object(x)).id });
    if (route === 'DELETE faults') {
      app.faults.clear();
      return sendJson(x, 200, { ok: true });
    }
    let hm = m(/^holds\/([A-Za-z0-9_-]{1,64})\/release$/);
    if (hm && x.method === 'POST') return sendJson(x, 200, { released: app.faults.release(hm[1]) });
    hm = m(/^holds\/([A-Za-z0-9_-]{1,64})$/);
    if (hm && x.method === 'GET') return sendJson(x, 200, { waiting: app.faults.waiting(hm[1]) });

    if (route === 'POST broadcast') {
      const b = object(x);
      const topic = typeof b.topic === 'string' ? b.topic : RealtimeHub.jobStatusTopic(uuid(b.orgId, 'orgId'));
      const event = typeof b.event === 'string' ? b.event : 'job_status_changed';
      return sendJson(x, 200, { sent: app.realtime.broadcast(topic, event, b.payload ?? {}) });
    }

    const jm = m(/^jobs\/([^/]+)\/status$/);
    if (jm && x.method === 'POST') {
      const b = object(x);
      const status = String(b.status ?? '');
      if (!['created', 'running', 'completed', 'failed'].includes(status)) throw new ControlError(400, 'unknown status');
      const job = await app.pipeline.force(uuid(jm[1], 'job id'), status, typeof b.error_message === 'string' ? b.error_message : null);
      if (!job) throw new ControlError(404, 'no such job');
      return sendJson(x, 200, job);
    }
    if (route === 'POST pipeline') {
      const b = object(x);
      if (typeof b.auto === 'boolean') app.pipeline.auto = b.auto;
      if (typeof b.stepMs === 'number' && b.stepMs >= 0) app.pipeline.stepMs = b.stepMs;
      return sendJson(x, 200, { auto: app.pipeline.auto, stepMs: app.pipeline.stepMs });
    }
    if (route === 'POST pipeline/extractions') {
      // {byFilename: {name: {field: value}}}: what extraction finds in documents of those names.
      const b = object(x);
      const byFilename = b.byFilename;
      if (typeof byFilename !== 'object' || byFilename === null || Array.isArray(byFilename)) throw new ControlError(400, 'byFilename must be an object');
      for (const [name, fields] of Object.entries(byFilename as Record<string, unknown>)) {
        if (typeof fields !== 'object' || fields === null || Array.isArray(fields)) throw new ControlError(400, `fields of ${name} must be an object`);
        app.pipeline.extractions.set(name, { ...(fields as Record<string, unknown>) });
      }
      return sendJson(x, 200, { count: app.pipeline.extractions.size });
    }
    if (route === 'POST pipeline/run') {
      const b = object(x);
      const orgs = b.orgId === undefined ? null : [uuid(b.orgId, 'orgId')];
      return sendJson(x, 200, { processed: await app.pipeline.run(orgs) });
    }

    if (route === 'POST settings') {
      const b = object(x);
      if (typeof b.signupEnabled === 'boolean') app.settings.signupEnabled = b.signupEnabled;
      if (typeof b.autoConfirm === 'boolean') app.settings.autoConfirm = b.autoConfirm;
      if (b.fileRowDelayMs === null || typeof b.fileRowDelayMs === 'number') app.settings.fileRowDelayMs = b.fileRowDelayMs as number | null;
      return sendJson(x, 200, app.settings);
    }
    if (route === 'GET mail') return sendJson(x, 200, app.mail);

    if (route === 'POST users') {
      const b = object(x);
      if (typeof b.email !== 'string' || typeof b.password !== 'string') throw new ControlError(400, 'email and password are required');
      const hash = await hashPassword(b.password);
      const r = await asService(app.engine, (tx) =>
        tx.query(
          `insert into auth.users (email, password_hash, email_confirmed_at)
           values (lower($1), $2, case when $3::boolean then now() end) returning id::text as id`,
          [b.email, hash, b.confirmed !== false],
        ),
      );
      return sendJson(x, 200, { userId: r.rows[0].id });
    }
    if (route === 'POST model/registry') {
      // Adds or replaces rows of the model registry, e.g. a model with a small window for a test.
      const b = object(x);
      if (!Array.isArray(b.rows) || b.rows.length === 0) throw new ControlError(400, 'rows must be a non-empty list');
      const rows = b.rows.map((raw) => {
        const r = (raw ?? {}) as Record<string, unknown>;
        const text = (k: string) => {
          if (typeof r[k] !== 'string' || r[k] === '') throw new ControlError(400, `${k} must be a text`);
          return r[k] as string;
        };
        const count = (k: string) => {
          if (!Number.isInteger(r[k]) || (r[k] as number) <= 0) throw new ControlError(400, `${k} must be a positive integer`);
          return r[k] as number;
        };
        return [
          text('display_id'),
          text('model_id'),
          text('label'),
          count('context_window'),
          count('max_output_tokens'),
          r.is_default === true,
          Number.isInteger(r.display_order) ? (r.display_order as number) : 0,
          r.is_user_selectable !== false,
        ];
      });
      await asService(app.engine, async (tx) => {
        for (const row of rows) {
          await tx.query(
            `insert into public.model_registry
               (display_id, model_id, label, context_window, max_output_tokens, is_default, display_order, is_user_selectable)
             values ($1, $2, $3, $4, $5, $6, $7, $8)
             on conflict (display_id) do update set model_id = excluded.model_id, label = excluded.label,
               context_window = excluded.context_window, max_output_tokens = excluded.max_output_tokens,
               is_default = excluded.is_default, display_order = excluded.display_order,
               is_user_selectable = excluded.is_user_selectable`,
            row,
          );
        }
      });
      return sendJson(x, 200, { rows: rows.length });
    }
    if (route === 'POST orgs') {
      const b = object(x);
      const members = Array.isArray(b.members) ? b.members : [];
      const orgId = await asService(app.engine, async (tx) => {
        const r = await tx.query('insert into public.orgs (name) values ($1) returning id::text as id', [String(b.name ?? 'Org')]);
        const id = String(r.rows[0].id);
        await tx.query('insert into public.org_settings (org_id) values ($1::uuid)', [id]);
        for (const mem of members as Record<string, unknown>[]) {
          const role = String(mem.role ?? 'member');
          if (!ROLES.has(role)) throw new ControlError(400, `unknown role ${role}`);
          await tx.query('insert into public.org_members (org_id, user_id, role) values ($1::uuid, $2::uuid, $3)', [
            id,
            uuid(mem.userId, 'userId'),
            role,
          ]);
        }
        return id;
      });
      return sendJson(x, 200, { orgId });
    }
    throw new ControlError(404, `unknown control request ${route}`);
  } catch (e) {
    if (e instanceof ControlError) return sendJson(x, e.status, { error: e.message });
    throw e;
  }
}
