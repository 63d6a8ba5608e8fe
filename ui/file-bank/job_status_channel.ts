// One realtime channel per organisation's job status, shared by every subscriber of the page: each
// subscriber hears the announcements of its own files only.

import type { RealtimeChannel, SupabaseClient } from "@supabase/supabase-js";

import type { JobStatusCallback, JobStatusUpdate, SubscribeToJobStatus } from "./platform";

export const JOB_STATUS_EVENT = "job_status_changed";

export const jobStatusChannelName = (orgId: string) => `org:${orgId}:job_status`;

interface Subscriber {
  id: number;
  fileIds: ReadonlySet<string>;
  callback: JobStatusCallback;
}

interface SharedChannel {
  client: SupabaseClient;
  name: string;
  channel: RealtimeChannel | undefined;
  subscribers: Map<number, Subscriber>;
  /** The removal of the previous channel, while it runs: the client hands out a leaving channel until then. */
  closing: Promise<unknown> | undefined;
}

const channels = new Map<string, SharedChannel>();
let nextSubscriberId = 1;

const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);

function toUpdate(payload: unknown): JobStatusUpdate | null {
  if (typeof payload !== "object" || payload === null) return null;
  const record = payload as Record<string, unknown>;
  const fileId = record["file_id"];
  const status = record["status"];
  if (typeof fileId !== "string" || typeof status !== "string") return null;
  return {
    pipelineJobId: textOrNull(record["pipeline_job_id"]) ?? "",
    fileId,
    kind: textOrNull(record["kind"]) ?? "",
    status: status as JobStatusUpdate["status"],
    errorMessage: textOrNull(record["error_message"]),
    completedAt: textOrNull(record["completed_at"]),
  };
}

function deliver(shared: SharedChannel, payload: unknown): void {
  const update = toUpdate(payload);
  if (update === null) return;
  for (const subscriber of [...shared.subscribers.values()]) {
    if (!subscriber.fileIds.has(update.fileId)) continue;
    try {
      subscriber.callback(update);
    } catch (error) {
      console.error("[file-bank] subscribeToJobStatus onStatusChange failed", error);
    }
  }
}

function open(shared: SharedChannel): void {
  const channel = shared.client.channel(shared.name, { config: { private: true } });
  shared.channel = channel;
  channel.on("broadcast", { event: JOB_STATUS_EVENT }, (message: { payload?: unknown }) => deliver(shared, message.payload));
  channel.subscribe();
}

function close(shared: SharedChannel): void {
  const channel = shared.channel;
  if (channel === undefined) return;
  shared.channel = undefined;
  // Leaving takes the channel off the client; the socket stays for the next subscriber, since a client
  // that disconnects while a new channel joins leaves that channel joining forever.
  const closing = channel.unsubscribe().catch(() => undefined);
  shared.closing = closing;
  void closing.then(() => {
    if (shared.closing !== closing) return;
    shared.closing = undefined;
    if (shared.subscribers.size > 0) open(shared);
    else if (channels.get(shared.name) === shared) channels.delete(shared.name);
  });
}

/** The organisation's subscription function over the page's shared channel registry. */
export function jobStatusSubscriber(client: SupabaseClient, orgId: string): SubscribeToJobStatus {
  const name = jobStatusChannelName(orgId);
  return (fileIds, callback) => {
    let shared = channels.get(name);
    if (shared === undefined) {
      shared = { client, name, channel: undefined, subscribers: new Map(), closing: undefined };
      channels.set(name, shared);
    }
    const id = nextSubscriberId++;
    shared.subscribers.set(id, { id, fileIds: new Set(fileIds), callback });
    if (shared.channel === undefined && shared.closing === undefined) open(shared);
    const owner = shared;
    let subscribed = true;
    return () => {
      if (!subscribed) return;
      subscribed = false;
      owner.subscribers.delete(id);
      if (owner.subscribers.size === 0) close(owner);
    };
  };
}

/** How many subscribers share an organisation's channel. */
export function jobStatusSubscriberCount(orgId: string): number {
  return channels.get(jobStatusChannelName(orgId))?.subscribers.size ?? 0;
}
