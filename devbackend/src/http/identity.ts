import type { Claims, TokenIssuer } from '../auth/tokens.js';
import { TokenError } from '../auth/tokens.js';
import { header, type Exchange } from './exchange.js';

/** Who a request acts for: the anonymous role (publishable key only) or a signed-in user. */
export interface Identity {
  role: 'anon' | 'authenticated';
  claims: Claims;
  userId: string | null;
}

export class AccessDenied extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

export const ANONYMOUS: Identity = { role: 'anon', claims: { role: 'anon' }, userId: null };

export function checkApiKey(x: Exchange, publishableKey: string): void {
  const key = header(x, 'apikey') ?? x.url.searchParams.get('apikey') ?? undefined;
  if (key === undefined || key === '') throw new AccessDenied(401, 'no_api_key', 'No API key found in request');
  if (key !== publishableKey) throw new AccessDenied(401, 'invalid_api_key', 'Invalid API key');
}

/** The bearer token's identity; the publishable key itself or no token means anonymous. */
export async function identify(x: Exchange, tokens: TokenIssuer, publishableKey: string): Promise<Identity> {
  const auth = header(x, 'authorization');
  if (!auth) return ANONYMOUS;
  const m = /^Bearer\s+(\S+)\s*$/i.exec(auth);
  if (!m) throw new AccessDenied(401, 'PGRST301', 'Authorization header is not a bearer token');
  return identifyToken(m[1], tokens, publishableKey);
}

export async function identifyToken(token: string, tokens: TokenIssuer, publishableKey: string): Promise<Identity> {
  if (token === publishableKey) return ANONYMOUS;
  try {
    const claims = await tokens.verify(token);
    const userId = claims.role === 'authenticated' && typeof claims.sub === 'string' ? claims.sub : null;
    return { role: claims.role, claims, userId };
  } catch (e) {
    if (e instanceof TokenError)
      throw new AccessDenied(401, e.expired ? 'PGRST303' : 'PGRST301', e.message);
    throw e;
  }
}
