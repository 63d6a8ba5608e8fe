import type { WebSocket } from 'ws';
import type { Frame } from './frames.js';

/** One joined channel of one socket. */
interface Membership {
  socket: WebSocket;
  /** Sends a frame in the socket's protocol version. */
  send: (f: Frame) => void;
  joinRef: string | null;
  self: boolean;
}

/** Broadcast fan-out per topic ("realtime:org:{org}:job_status"). */
export class RealtimeHub {
  private readonly topics = new Map<string, Set<Membership>>();

  join(topic: string, socket: WebSocket, send: (f: Frame) => void, joinRef: string | null, self: boolean): void {
    this.leave(topic, socket);
    let set = this.topics.get(topic);
    if (!set) {
      set = new Set();
      this.topics.set(topic, set);
    }
    set.add({ socket, send, joinRef, self });
  }

  leave(topic: string, socket: WebSocket): void {
    const set = this.topics.get(topic);
    if (!set) return;
    for (const m of set) if (m.socket === socket) set.delete(m);
    if (set.size === 0) this.topics.delete(topic);
  }

  dropSocket(socket: WebSocket): void {
    for (const topic of [...this.topics.keys()]) this.leave(topic, socket);
  }

  subscribers(topic: string): number {
    return this.topics.get(topic)?.size ?? 0;
  }

  /** Sends a broadcast to every joined socket except `from` unless it asked to hear itself. */
  broadcast(topic: string, event: string, payload: unknown, from: WebSocket | null = null): number {
    let sent = 0;
    for (const m of this.topics.get(topic) ?? []) {
      if (m.socket === from && !m.self) continue;
      if (m.socket.readyState !== m.socket.OPEN) continue;
      m.send({ topic, event: 'broadcast', payload: { type: 'broadcast', event, payload }, ref: null, join_ref: m.joinRef });
      sent++;
    }
    return sent;
  }

  /** The job-status channel of an organisation, as the page names it. */
  static jobStatusTopic(orgId: string): string {
    return `realtime:org:${orgId}:job_status`;
  }
}
