// An organisation of its own at the stand-in backend, with its owner signed in, for tests of the file
// bank against the real backend (other test files sign the demo user out everywhere).

import { randomUUID } from "node:crypto";
import { createRequire } from "node:module";

import type { SupabaseClient } from "@supabase/supabase-js";

import { createBackendClient } from "../core/backend/client";
import { eventually } from "./eventually";
import { control, memoryStorage, standInBackend } from "./stand_in_backend";

export interface StandInOrg {
  client: SupabaseClient;
  orgId: string;
  userId: string;
  url: string;
  publishableKey: string;
  accessToken(): Promise<string | null>;
}

/** The realtime client of Node 20 needs a WebSocket class; the page's engine has its own. */
function provideWebSocket(): void {
  if (typeof globalThis.WebSocket !== "undefined") return;
  const ws = createRequire(import.meta.url)("ws") as { WebSocket: unknown };
  (globalThis as Record<string, unknown>)["WebSocket"] = ws.WebSocket;
}

export async function standInOrg(name: string): Promise<StandInOrg> {
  provideWebSocket();
  const { url, publishableKey } = standInBackend();
  const email = `${name.toLowerCase().replace(/\W+/g, "-")}-${randomUUID()}@example.test`;
  const password = "file-bank-password-1";
  const { userId } = await control<{ userId: string }>("users", { email, password });
  const { orgId } = await control<{ orgId: string }>("orgs", { name, members: [{ userId, role: "owner" }] });
  const client = createBackendClient({ url, publishableKey, storage: memoryStorage() });
  const { error } = await client.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return {
    client,
    orgId,
    userId,
    url,
    publishableKey,
    accessToken: async () => (await client.auth.getSession()).data.session?.access_token ?? null,
  };
}

/** Leaves the org's realtime channels and stops its token refresh, so a test file ends without open handles. */
export async function closeStandInOrg(org: StandInOrg): Promise<void> {
  await org.client.removeAllChannels();
  await org.client.auth.stopAutoRefresh();
}

/** Resolves once every realtime channel of the client has joined. */
export async function channelsJoined(client: SupabaseClient): Promise<void> {
  await eventually(() => {
    const channels = client.getChannels();
    if (channels.length === 0 || channels.some((channel) => channel.state !== "joined")) {
      throw new Error(`realtime channels did not join: ${channels.map((channel) => channel.state).join(", ") || "none"}`);
    }
  });
}

export async function insertFile(org: StandInOrg, columns: Record<string, unknown>): Promise<string> {
  const { data, error } = await org.client.from("files").insert({ org_id: org.orgId, ...columns }).select("id").single();
  if (error) throw error;
  return (data as { id: string }).id;
}

export async function insertJob(org: StandInOrg, fileId: string, kind: string): Promise<string> {
  const { data, error } = await org.client
    .from("jobs")
    .insert({ org_id: org.orgId, file_id: fileId, kind, created_by: org.userId })
    .select("id")
    .single();
  if (error) throw error;
  return (data as { id: string }).id;
}
