import type { App } from '../app.js';
import { asService } from '../db/as-caller.js';
import { header, type Exchange } from '../http/exchange.js';
import { AccessDenied, identify, type Identity } from '../http/identity.js';

/** A signed-in caller of a server function, optionally checked to be a member of `orgId`. */
export async function functionCaller(app: App, x: Exchange, orgId: string | null): Promise<Identity> {
  if (!header(x, 'authorization')) throw new AccessDenied(401, 'UNAUTHORIZED', 'Missing authorization header');
  const who = await identify(x, app.tokens, app.config.publishableKey);
  if (!who.userId) throw new AccessDenied(401, 'UNAUTHORIZED', 'A signed-in user is required');
  if (orgId !== null) {
    const ok = /^[0-9a-fA-F-]{36}$/.test(orgId)
      ? await asService(app.engine, (tx) =>
          tx.query('select 1 from public.org_members where org_id = $1::uuid and user_id = $2::uuid', [orgId, who.userId]),
        )
      : { rows: [] };
    if (ok.rows.length === 0) throw new AccessDenied(403, 'FORBIDDEN', 'Not a member of this organisation');
  }
  return who;
}
