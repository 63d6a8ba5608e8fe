import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocketServer, type WebSocket } from 'ws';
import type { App } from '../app.js';
import { asService } from '../db/as-caller.js';
import { identifyToken, AccessDenied, type Identity } from '../http/identity.js';
import { decodeFrame, encodeFrame, vsnOf, type Frame, type Vsn } from './frames.js';


const ORG_TOPIC = /^realtime:org:/;
const JOB_STATUS_TOPIC = /^realtime:org:([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}):job_status$/i;

/** The channel protocol of the realtime client (JSON frames, protocol version 1.0.0). */
export class RealtimeServer {
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
  constructor(private readonly app: App) {}

  handleUpgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.searchParams.get('apikey') !== this.app.config.publishableKey) {
      socket.end('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    const vsn = vsnOf(url.searchParams.get('vsn'));
    this.wss.handleUpgrade(req, socket, head, (ws) => this.serve(ws, vsn));
  }

  close(): void {
    for (const ws of this.wss.clients) ws.terminate();
    this.wss.close();
  }

  private serve(ws: WebSocket, vsn: Vsn): void {
    const joined = new Map<string, Joined>();
    const send = (f: Frame) => ws.send(encodeFrame(f, vsn));
    ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      const frame = decodeFrame(data.toString(), vsn);
      if (!frame) return;
      void this.onFrame(ws, send, joined, frame).catch(() => ws.close(1011));
    });
    ws.on('close', () => this.app.realtime.dropSocket(ws));
  }

  private async onFrame(ws: WebSocket, send: (f: Frame) => void, joined: Map<string, Joined>, f: Frame): Promise<void> {
    const reply = (status: 'ok' | 'error', response: Record<string, unknown>) =>
      send({ topic: f.topic, event: 'phx_reply', payload: { status, response }, ref: f.ref, join_ref: f.join_ref ?? f.ref });
    const payload = f.payload && typeof f.payload === 'object' ? f.payload : {};
    if (f.topic === 'phoenix' && f.event === 'heartbeat') return reply('ok', {});
    switch (f.event) {
      case 'phx_join': {
        const config = (payload.config ?? {}) as { private?: boolean; broadcast?: { self?: boolean } };
        const token = typeof payload.access_token === 'string' ? payload.access_token : '';
        const isPrivate = config.private === true;
        const reason = await this.refusal(f.topic, token, isPrivate);
        if (reason) return reply('error', { reason });
        joined.set(f.topic, { who: await identifyToken(token, this.app.tokens, this.app.config.publishableKey), isPrivate });
        this.app.realtime.join(f.topic, ws, send, f.join_ref ?? f.ref, config.broadcast?.self === true);
        return reply('ok', { postgres_changes: [] });
      }
      case 'access_token': {
        const token = typeof payload.access_token === 'string' ? payload.access_token : '';
        const membership = joined.get(f.topic);
        if (!membership) return;
        const reason = await this.refusal(f.topic, token, membership.isPrivate);
        if (reason) {
          // A token that no longer grants the channel ends the membership.
          joined.delete(f.topic);
          this.app.realtime.leave(f.topic, ws);
          send({ topic: f.topic, event: 'phx_close', payload: {}, ref: null, join_ref: f.join_ref ?? null });
        }
        return;
      }
      case 'phx_leave':
        joined.delete(f.topic);
        this.app.realtime.leave(f.topic, ws);
        reply('ok', {});
        send({ topic: f.topic, event: 'phx_close', payload: {}, ref: f.ref, join_ref: f.join_ref ?? null });
        return;
      case 'broadcast': {
        if (!joined.has(f.topic)) return;
        // Job events come from the pipeline alone: a member's broadcast could forge another's job status.
        if (ORG_TOPIC.test(f.topic)) {
          if (f.ref) reply('error', { reason: `Unauthorized: You do not have permissions to write to this Channel topic: ${shortTopic(f.topic)}` });
          return;
        }
        const event = typeof payload.event === 'string' ? payload.event : '';
        this.app.realtime.broadcast(f.topic, event, payload.payload ?? {}, ws);
        if (f.ref) reply('ok', {});
        return;
      }
      default:
        if (f.ref) reply('ok', {});
    }
  }

  /**
   * Why a join with `token` must be refused, or null. An organisation's topic needs membership whether
   * or not the join says it is private; other private topics are refused, other public ones allowed.
   */
  private async refusal(topic: string, token: string, isPrivate: boolean): Promise<string | null> {
    if (!isPrivate && !ORG_TOPIC.test(topic)) return null;
    let who: Identity;
    try {
      who = await identifyToken(token, this.app.tokens, this.app.config.publishableKey);
    } catch (e) {
      return e instanceof AccessDenied ? `Unauthorized: ${e.message}` : 'Unauthorized';
    }
    const m = JOB_STATUS_TOPIC.exec(topic);
    if (!m || !who.userId) return `Unauthorized: You do not have permissions to read from this Channel topic: ${shortTopic(topic)}`;
    const member = await asService(this.app.engine, (tx) =>
      tx.query('select 1 from public.org_members where org_id = $1::uuid and user_id = $2::uuid', [m[1], who.userId]),
    );
    return member.rows.length
      ? null
      : `Unauthorized: You do not have permissions to read from this Channel topic: ${shortTopic(topic)}`;
  }
}

/** One joined channel of a socket: who joined it, and whether the join asked for a private channel. */
interface Joined {
  who: Identity;
  isPrivate: boolean;
}

function shortTopic(topic: string): string {
  return topic.replace(/^realtime:/, '');
}
