import { randomUUID } from 'node:crypto';
import type { App } from '../app.js';
import { asService } from '../db/as-caller.js';
import type { Tx } from '../db/engine.js';
import { isPgError } from '../db/engine.js';
import { header, jsonBody, sendEmpty, sendJson, type Exchange } from '../http/exchange.js';
import { checkApiKey, AccessDenied } from '../http/identity.js';
import { checkPassword, hashPassword } from './passwords.js';
import { digest, newRefreshToken, TokenError } from './tokens.js';

/** An auth failure in the auth service's shape: {code, error_code, msg, message}. */
export class AuthFailure extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly extra: Record<string, unknown> = {},
  ) {
    super(message);
  }
}

interface UserRow {
  id: string;
  email: string;
  email_confirmed_at: string | null;
  user_metadata: Record<string, unknown>;
  created_at: string;
  updated_at: string;
}

const USER_COLUMNS = `id::text as id, email, to_json(email_confirmed_at) #>> '{}' as email_confirmed_at,
  user_metadata, to_json(created_at) #>> '{}' as created_at, to_json(updated_at) #>> '{}' as updated_at`;
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const MIN_PASSWORD = 6;
/** A refresh token used again within this window (two tabs, a retry) still refreshes. */
const REUSE_INTERVAL_MS = 10_000;

export async function handleAuth(app: App, x: Exchange): Promise<void> {
  try {
    checkApiKey(x, app.config.publishableKey);
    const route = `${x.method} ${x.path}`;
    const grant = x.url.searchParams.get('grant_type');
    if (route === 'POST token' && grant === 'password') return await signIn(app, x);
    if (route === 'POST token' && grant === 'refresh_token') return await refresh(app, x);
    if (route === 'POST signup') return await signUp(app, x);
    if (route === 'POST recover') return await recover(app, x);
    if (route === 'GET user') return await getUser(app, x);
    if (route === 'POST logout') return await logout(app, x);
    if (route === 'GET settings')
      return sendJson(x, 200, { external: { email: true }, disable_signup: !app.settings.signupEnabled });
    throw new AuthFailure(404, 'not_found', 'Unsupported auth request');
  } catch (e) {
    if (e instanceof AuthFailure) return failure(x, e);
    if (e instanceof AccessDenied) return failure(x, new AuthFailure(e.status, e.code, e.message));
    throw e;
  }
}

function failure(x: Exchange, e: AuthFailure): void {
  sendJson(
    x,
    e.status,
    { code: e.code, error_code: e.code, msg: e.message, message: e.message, ...e.extra },
    { 'X-Supabase-Api-Version': '2024-01-01' },
  );
}

function body(x: Exchange): Record<string, unknown> {
  let b: unknown;
  try {
    b = jsonBody(x);
  } catch {
    throw new AuthFailure(400, 'bad_json', 'Could not parse request body as JSON');
  }
  if (b === null || typeof b !== 'object' || Array.isArray(b))
    throw new AuthFailure(400, 'bad_json', 'Request body must be a JSON object');
  return b as Record<string, unknown>;
}

function text(b: Record<string, unknown>, key: string): string {
  const v = b[key];
  return typeof v === 'string' ? v : '';
}

function publicUser(u: UserRow, lastSignIn: string | null = null): Record<string, unknown> {
  return {
    id: u.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: u.email,
    email_confirmed_at: u.email_confirmed_at,
    confirmed_at: u.email_confirmed_at,
    phone: '',
    last_sign_in_at: lastSignIn,
    app_metadata: { provider: 'email', providers: ['email'] },
    user_metadata: u.user_metadata ?? {},
    identities: [],
    created_at: u.created_at,
    updated_at: u.updated_at,
    is_anonymous: false,
  };
}

async function issueSession(app: App, tx: Tx, user: UserRow, sessionId: string) {
  const refreshToken = newRefreshToken();
  await tx.query('insert into auth.refresh_tokens (token_hash, session_id) values ($1, $2)', [
    digest(refreshToken),
    sessionId,
  ]);
  const { token, exp } = await app.tokens.sign(user, sessionId);
  return {
    access_token: token,
    token_type: 'bearer',
    expires_in: app.tokens.ttlSeconds,
    expires_at: exp,
    refresh_token: refreshToken,
    user: publicUser(user, new Date().toISOString()),
  };
}

async function newSession(app: App, tx: Tx, user: UserRow) {
  const sessionId = randomUUID();
  await tx.query('insert into auth.sessions (id, user_id) values ($1, $2)', [sessionId, user.id]);
  return issueSession(app, tx, user, sessionId);
}

async function signIn(app: App, x: Exchange): Promise<void> {
  const b = body(x);
  const email = text(b, 'email').trim().toLowerCase();
  const password = text(b, 'password');
  const session = await asService(app.engine, async (tx) => {
    const r = await tx.query(`select ${USER_COLUMNS}, password_hash from auth.users where email = $1`, [email]);
    const row = r.rows[0] as unknown as (UserRow & { password_hash: string }) | undefined;
    if (!row || !(await checkPassword(password, row.password_hash)))
      throw new AuthFailure(400, 'invalid_credentials', 'Invalid login credentials');
    if (!row.email_confirmed_at) throw new AuthFailure(400, 'email_not_confirmed', 'Email not confirmed');
    return newSession(app, tx, row);
  });
  sendJson(x, 200, session);
}

async function refresh(app: App, x: Exchange): Promise<void> {
  const token = text(body(x), 'refresh_token');
  const session = await asService(app.engine, async (tx) => {
    const r = await tx.query(
      `select t.session_id::text as session_id, t.revoked, s.user_id::text as user_id
         from auth.refresh_tokens t join auth.sessions s on s.id = t.session_id
        where t.token_hash = $1`,
      [digest(token)],
    );
    const row = r.rows[0] as { session_id: string; revoked: boolean; user_id: string } | undefined;
    if (!row) throw new AuthFailure(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
    if (row.revoked) {
      const revokedAt = await tx.query(
        `select extract(epoch from now() - max(created_at)) * 1000 as since from auth.refresh_tokens where session_id = $1`,
        [row.session_id],
      );
      if (Number(revokedAt.rows[0]?.since ?? Infinity) > REUSE_INTERVAL_MS) {
        // A token used twice long after its rotation may have leaked: end the whole session.
        await tx.query('delete from auth.sessions where id = $1', [row.session_id]);
        return null;
      }
    }
    await tx.query('update auth.refresh_tokens set revoked = true where token_hash = $1', [digest(token)]);
    const u = await tx.query(`select ${USER_COLUMNS} from auth.users where id = $1`, [row.user_id]);
    return issueSession(app, tx, u.rows[0] as unknown as UserRow, row.session_id);
  });
  if (!session) throw new AuthFailure(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
  sendJson(x, 200, session);
}

async function signUp(app: App, x: Exchange): Promise<void> {
  if (!app.settings.signupEnabled) throw new AuthFailure(422, 'signup_disabled', 'Signups not allowed for this instance');
  const b = body(x);
  const email = text(b, 'email').trim().toLowerCase();
  const password = text(b, 'password');
  if (!EMAIL.test(email)) throw new AuthFailure(400, 'email_address_invalid', `Email address "${email}" is invalid`);
  if (password.length < MIN_PASSWORD)
    throw new AuthFailure(422, 'weak_password', `Password should be at least ${MIN_PASSWORD} characters.`, {
      weak_password: { reasons: ['length'] },
    });
  const meta = b.data && typeof b.data === 'object' && !Array.isArray(b.data) ? b.data : {};
  const hash = await hashPassword(password);
  const confirm = app.settings.autoConfirm;
  const out = await asService(app.engine, async (tx) => {
    let r;
    try {
      r = await tx.query(
        `insert into auth.users (email, password_hash, user_metadata, email_confirmed_at)
         values ($1, $2, $3::jsonb, case when $4::boolean then now() end) returning ${USER_COLUMNS}`,
        [email, hash, JSON.stringify(meta), confirm],
      );
    } catch (e) {
      if (isPgError(e) && e.code === '23505') throw new AuthFailure(422, 'user_already_exists', 'User already registered');
      throw e;
    }
    const user = r.rows[0] as unknown as UserRow;
    app.mail.push({ kind: 'signup', email, redirectTo: x.url.searchParams.get('redirect_to') });
    return confirm ? newSession(app, tx, user) : publicUser(user);
  });
  sendJson(x, 200, out);
}

async function recover(app: App, x: Exchange): Promise<void> {
  const email = text(body(x), 'email').trim().toLowerCase();
  if (!EMAIL.test(email)) throw new AuthFailure(400, 'email_address_invalid', `Email address "${email}" is invalid`);
  // The answer never tells whether the address is known.
  app.mail.push({ kind: 'recovery', email, redirectTo: x.url.searchParams.get('redirect_to') });
  sendJson(x, 200, {});
}

async function bearerClaims(app: App, x: Exchange) {
  const m = /^Bearer\s+(\S+)$/i.exec(header(x, 'authorization') ?? '');
  if (!m) throw new AuthFailure(401, 'no_authorization', 'This endpoint requires a Bearer token');
  try {
    const claims = await app.tokens.verify(m[1]);
    if (claims.role !== 'authenticated' || typeof claims.sub !== 'string') throw new TokenError('not a user token', false);
    return claims;
  } catch (e) {
    if (e instanceof TokenError) throw new AuthFailure(403, 'bad_jwt', `invalid JWT: ${e.message}`);
    throw e;
  }
}

async function getUser(app: App, x: Exchange): Promise<void> {
  const claims = await bearerClaims(app, x);
  const user = await asService(app.engine, async (tx) => {
    const s = await tx.query('select 1 from auth.sessions where id::text = $1', [String(claims.session_id ?? '')]);
    if (s.rows.length === 0) throw new AuthFailure(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
    const r = await tx.query(`select ${USER_COLUMNS} from auth.users where id::text = $1`, [claims.sub]);
    if (r.rows.length === 0) throw new AuthFailure(404, 'user_not_found', 'User from sub claim in JWT does not exist');
    return r.rows[0] as unknown as UserRow;
  });
  sendJson(x, 200, publicUser(user));
}

async function logout(app: App, x: Exchange): Promise<void> {
  const claims = await bearerClaims(app, x);
  const scope = x.url.searchParams.get('scope') ?? 'global';
  if (!['global', 'local', 'others'].includes(scope))
    throw new AuthFailure(400, 'validation_failed', 'Unsupported logout scope');
  const ended = await asService(app.engine, async (tx) => {
    const sid = String(claims.session_id ?? '');
    const s = await tx.query('select 1 from auth.sessions where id::text = $1', [sid]);
    if (s.rows.length === 0) return false;
    if (scope === 'local') await tx.query('delete from auth.sessions where id::text = $1', [sid]);
    else if (scope === 'others')
      await tx.query('delete from auth.sessions where user_id::text = $1 and id::text <> $2', [claims.sub, sid]);
    else await tx.query('delete from auth.sessions where user_id::text = $1', [claims.sub]);
    return true;
  });
  if (!ended) throw new AuthFailure(404, 'session_not_found', 'Session from session_id claim in JWT does not exist');
  sendEmpty(x, 204);
}
