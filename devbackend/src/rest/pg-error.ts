import { isPgError } from '../db/engine.js';
import { RestError } from './request-error.js';

/** Maps a database error to the status the hosted REST layer gives it. */
export function restErrorFromPg(e: unknown, anonymous: boolean): RestError | null {
  if (!isPgError(e)) return null;
  const code = e.code!;
  const status = statusFor(code, anonymous);
  return new RestError(status, code, e.message, e.detail ?? null, e.hint ?? null);
}

function statusFor(code: string, anonymous: boolean): number {
  if (code === '23503' || code === '23505') return 409;
  if (code === '42501') return anonymous ? 401 : 403;
  if (code === '42883' || code === '42P01' || code === 'P0002') return 404;
  if (code === 'P0001') return 400;
  if (code === '25006') return 405;
  const cls = code.slice(0, 2);
  if (cls === '08' || cls === '53') return 503;
  if (cls === '54') return 413;
  if (cls === '22' || cls === '23' || cls === '42') return 400;
  if (cls === '0L' || cls === '0P' || cls === '28') return 403;
  return 500;
}
