import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import { WebSocket } from 'ws';
import { startBackend, type Backend } from '../src/backend.js';
import { loadConfig } from '../src/config.js';

/** A stand-in backend started in this process for one test file, on a free port, in test mode. */
export interface TestBackend {
  backend: Backend;
  url: string;
  key: string;
  demo: { email: string; password: string; orgId: string; userId: string };
  control(path: string, body?: unknown, method?: string): Promise<any>;
  stop(): Promise<void>;
}

export async function startTestBackend(extraArgs: string[] = [], env: NodeJS.ProcessEnv = {}): Promise<TestBackend> {
  return startBackendWith(['--test', ...extraArgs], env);
}

/** The same on the given start options alone: without --test it runs as the demo does (no control API). */
export async function startBackendWith(args: string[], env: NodeJS.ProcessEnv = {}): Promise<TestBackend> {
  const config = loadConfig(['--port', '0', ...args], env);
  const backend = await startBackend(config);
  const url = backend.app.url;
  backend.app.pipeline.stepMs = 0;
  return {
    backend,
    url,
    key: config.publishableKey,
    demo: backend.app.demo,
    async control(path: string, body?: unknown, method?: string) {
      const res = await fetch(`${url}/__control/${path}`, {
        method: method ?? (body === undefined ? 'GET' : 'POST'),
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await res.text();
      if (!res.ok) throw new Error(`control ${path}: ${res.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    stop: () => backend.stop(),
  };
}

/** The backend JS client the page pins, configured for Node (no storage, ws transport for realtime). */
export function client(t: TestBackend): SupabaseClient {
  return createClient(t.url, t.key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket as any },
  });
}

export async function signedIn(t: TestBackend, email = t.demo.email, password = t.demo.password): Promise<SupabaseClient> {
  const c = client(t);
  const { error } = await c.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return c;
}

/** A second user who owns a second organisation, for access-refusal tests. */
export async function otherOrgUser(t: TestBackend, email: string, role = 'owner') {
  const password = 'other-password-1';
  const { userId } = await t.control('users', { email, password });
  const { orgId } = await t.control('orgs', { name: `Org of ${email}`, members: [{ userId, role }] });
  return { userId, orgId, email, password };
}

export async function accessToken(t: TestBackend, email = t.demo.email, password = t.demo.password): Promise<string> {
  const res = await fetch(`${t.url}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: t.key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  const body = (await res.json()) as { access_token?: string };
  if (!body.access_token) throw new Error(`sign-in failed: ${JSON.stringify(body)}`);
  return body.access_token;
}

export function waitFor<T>(check: () => T | undefined | null | false, timeoutMs = 5000, what = 'condition'): Promise<T> {
  const start = Date.now();
  return new Promise((resolve, reject) => {
    const tick = () => {
      const v = check();
      if (v) return resolve(v);
      if (Date.now() - start > timeoutMs) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(tick, 20);
    };
    tick();
  });
}
