import type { IncomingMessage, ServerResponse } from 'node:http';

/**
 * Test-set answers that replace or delay the real ones: a status and body (with an own reason
 * phrase), a delay, a hold until released, a hang that never answers, a body cut short, or a request
 * body read at a limited rate.
 */
export interface FaultRule {
  id: number;
  method: string | null;
  pathPrefix: string;
  /** Only requests whose decoded query contains this text, so that concurrent tests keep to their own. */
  queryContains: string | null;
  times: number | null;
  delayMs: number;
  hold: string | null;
  hang: boolean;
  status: number | null;
  reason: string | null;
  headers: Record<string, string>;
  body: string | null;
  truncateBody: boolean;
  readBytesPerSecond: number | null;
}

export class FaultRules {
  private nextId = 1;
  private rules: FaultRule[] = [];
  private readonly holds = new Map<string, { released: boolean; waiters: (() => void)[]; waiting: number }>();

  add(spec: Record<string, unknown>): FaultRule {
    const str = (k: string) => (typeof spec[k] === 'string' ? (spec[k] as string) : null);
    const num = (k: string) => (typeof spec[k] === 'number' && Number.isFinite(spec[k]) ? (spec[k] as number) : null);
    const rule: FaultRule = {
      id: this.nextId++,
      method: str('method')?.toUpperCase() ?? null,
      pathPrefix: str('pathPrefix') ?? '/',
      queryContains: str('queryContains'),
      times: num('times'),
      delayMs: Math.max(0, num('delayMs') ?? 0),
      hold: str('hold'),
      hang: spec.hang === true,
      status: num('status'),
      reason: str('reason'),
      headers: (spec.headers && typeof spec.headers === 'object' ? spec.headers : {}) as Record<string, string>,
      body: typeof spec.body === 'string' ? spec.body : spec.body !== undefined ? JSON.stringify(spec.body) : null,
      truncateBody: spec.truncateBody === true,
      readBytesPerSecond: num('readBytesPerSecond'),
    };
    if (rule.hold) this.holdState(rule.hold);
    this.rules.push(rule);
    return rule;
  }

  clear(): void {
    this.rules = [];
    for (const name of this.holds.keys()) this.release(name);
    this.holds.clear();
  }

  release(name: string): number {
    const h = this.holdState(name);
    h.released = true;
    const n = h.waiters.length;
    h.waiters.splice(0).forEach((w) => w());
    return n;
  }

  waiting(name: string): number {
    return this.holdState(name).waiting;
  }

  private holdState(name: string) {
    let h = this.holds.get(name);
    if (!h) {
      h = { released: false, waiters: [], waiting: 0 };
      this.holds.set(name, h);
    }
    return h;
  }

  match(method: string, path: string, query = ''): FaultRule | null {
    const rule = this.rules.find(
      (r) =>
        (!r.method || r.method === method) &&
        path.startsWith(r.pathPrefix) &&
        (r.queryContains === null || query.includes(r.queryContains)),
    );
    if (!rule) return null;
    if (rule.times !== null && --rule.times <= 0) this.rules = this.rules.filter((r) => r !== rule);
    return rule;
  }

  /** Applies the waiting part of a rule; true when the rule also answered the request. */
  async apply(rule: FaultRule, req: IncomingMessage, res: ServerResponse): Promise<boolean> {
    if (rule.delayMs > 0) await new Promise((r) => setTimeout(r, rule.delayMs));
    if (rule.hold) {
      const h = this.holdState(rule.hold);
      if (!h.released) {
        h.waiting++;
        await new Promise<void>((r) => h.waiters.push(r));
        h.waiting--;
      }
    }
    if (rule.hang) {
      // Never answer; the socket closes when the client gives up or the server stops.
      req.socket.setTimeout(0);
      return true;
    }
    if (rule.status === null) return false;
    const body = rule.body ?? '';
    const headers: Record<string, string> = { 'Content-Type': 'application/json', ...rule.headers };
    if (rule.truncateBody) {
      res.writeHead(rule.status, rule.reason ?? undefined, { ...headers, 'Content-Length': String(body.length + 100) });
      // Cut the connection only once the head and the partial body have gone out.
      res.write(body, () => res.socket?.destroy());
      return true;
    }
    res.writeHead(rule.status, rule.reason ?? undefined, headers);
    res.end(body);
    return true;
  }
}
