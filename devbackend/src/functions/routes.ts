import type { App } from '../app.js';
import { sendJson, type Exchange } from '../http/exchange.js';
import { AccessDenied } from '../http/identity.js';
import { functionCaller } from './caller.js';
import { handleLlmProxy } from './llm-proxy.js';
import { handleTdrReport } from './tdr-report.js';
import { asService } from '../db/as-caller.js';

/** /functions/v1/{name}. */
export async function handleFunctions(app: App, x: Exchange): Promise<void> {
  if (x.path === 'llm-proxy/api/stream') return handleLlmProxy(app, x);
  if (x.path === 'generate-tdr-report' && x.method === 'POST') return handleTdrReport(app, x);
  if (x.path === 'orchestrator' && x.method === 'POST') return orchestrator(app, x);
  sendJson(x, 404, { error: `Function not found: ${x.path}` });
}

/** Starts processing of the caller's organisations' queued jobs and answers at once. */
async function orchestrator(app: App, x: Exchange): Promise<void> {
  let who;
  try {
    who = await functionCaller(app, x, null);
  } catch (e) {
    if (!(e instanceof AccessDenied)) throw e;
    return sendJson(x, e.status, { error: e.message });
  }
  const orgs = await asService(app.engine, (tx) =>
    tx.query('select org_id::text as org_id from public.org_members where user_id = $1::uuid', [who.userId]),
  );
  const orgIds = orgs.rows.map((r) => String(r.org_id));
  if (app.pipeline.auto) void app.pipeline.run(orgIds).catch((e) => console.error(`[pipeline] ${(e as Error).message}`));
  sendJson(x, 200, { started: app.pipeline.auto, orgIds });
}
