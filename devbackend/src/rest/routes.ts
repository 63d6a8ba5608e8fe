import { asCaller } from '../db/as-caller.js';
import { checkApiKey, identify, AccessDenied } from '../http/identity.js';
import { sendJson, type Exchange } from '../http/exchange.js';
import type { App } from '../app.js';
import { restErrorFromPg } from './pg-error.js';
import { RestError } from './request-error.js';
import { handleRpc } from './rpc-route.js';
import { handleTable } from './table-route.js';

/** /rest/v1/… : tables and remote procedures under the caller's role. */
export async function handleRest(app: App, x: Exchange): Promise<void> {
  let anonymous = true;
  try {
    checkApiKey(x, app.config.publishableKey);
    const who = await identify(x, app.tokens, app.config.publishableKey);
    anonymous = who.role === 'anon';
    const rpc = /^rpc\/([A-Za-z_][A-Za-z0-9_]*)$/.exec(x.path);
    if (!rpc && !/^[A-Za-z_][A-Za-z0-9_]*$/.test(x.path))
      throw new RestError(404, 'PGRST125', `Invalid path specified in request URL`);
    await asCaller(app.engine, who, (tx) =>
      rpc ? handleRpc(x, app.catalog, tx, rpc[1]) : handleTable(x, app.catalog, tx),
    );
  } catch (e) {
    const err =
      e instanceof RestError
        ? e
        : e instanceof AccessDenied
          ? new RestError(e.status, e.code, e.message)
          : restErrorFromPg(e, anonymous);
    if (!err) throw e;
    sendJson(x, err.status, err.body());
  }
}
