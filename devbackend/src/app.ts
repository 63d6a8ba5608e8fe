import type { Config } from './config.js';
import type { Catalog } from './db/catalog.js';
import type { Engine } from './db/engine.js';
import type { TokenIssuer } from './auth/tokens.js';
import type { RealtimeHub } from './realtime/hub.js';
import type { ScriptedModel } from './functions/scripted-model.js';
import type { Pipeline } from './functions/pipeline.js';
import type { FaultRules } from './control/faults.js';
import type { RequestLog } from './control/request-log.js';

export interface MailRecord {
  kind: 'signup' | 'recovery';
  email: string;
  redirectTo: string | null;
}

/** Everything a handler may reach, made once at start. */
export interface App {
  config: Config;
  url: string;
  engine: Engine;
  catalog: Catalog;
  tokens: TokenIssuer;
  settings: { signupEnabled: boolean; autoConfirm: boolean; fileRowDelayMs: number | null };
  mail: MailRecord[];
  realtime: RealtimeHub;
  model: ScriptedModel;
  pipeline: Pipeline;
  faults: FaultRules;
  requests: RequestLog;
  demo: { email: string; password: string; orgId: string; userId: string };
}
