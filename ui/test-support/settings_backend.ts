// Organisations and signed-in users at the stand-in backend for the settings tests.

import { randomUUID } from "node:crypto";

import type { SupabaseClient } from "@supabase/supabase-js";

import { createBackendClient } from "../core/backend/client";
import { ORG_SETTINGS_COLUMNS, readOrgSettings, type OrgSettingsRow } from "../core/orgs/org_settings";
import { control, memoryStorage, standInBackend } from "./stand_in_backend";

export interface TestOrg {
  orgId: string;
  owner: SupabaseClient;
  member: SupabaseClient;
}

const clients: SupabaseClient[] = [];

async function signedIn(email: string, password: string): Promise<SupabaseClient> {
  const { url, publishableKey } = standInBackend();
  const client = createBackendClient({ url, publishableKey, storage: memoryStorage() });
  clients.push(client);
  const { error } = await client.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return client;
}

/** A new organisation with an owner and a plain member, both signed in. */
export async function testOrg(name = "Settings Test Org"): Promise<TestOrg> {
  const tag = randomUUID().slice(0, 8);
  const password = "settings-pass-1";
  const { userId: ownerId } = await control<{ userId: string }>("users", { email: `owner-${tag}@settings.test`, password });
  const { userId: memberId } = await control<{ userId: string }>("users", { email: `member-${tag}@settings.test`, password });
  const { orgId } = await control<{ orgId: string }>("orgs", {
    name,
    members: [
      { userId: ownerId, role: "owner" },
      { userId: memberId, role: "member" },
    ],
  });
  return { orgId, owner: await signedIn(`owner-${tag}@settings.test`, password), member: await signedIn(`member-${tag}@settings.test`, password) };
}

export async function stopTestClients(): Promise<void> {
  for (const client of clients.splice(0)) await client.auth.stopAutoRefresh();
}

export async function settingsRow(client: SupabaseClient, orgId: string): Promise<OrgSettingsRow> {
  const row = await readOrgSettings(client, orgId, ORG_SETTINGS_COLUMNS);
  if (row === null) throw new Error(`no settings row for ${orgId}`);
  return row;
}

/** A tiny real PNG (1 by 1 pixel). */
export const PNG = Uint8Array.from(
  Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "base64"),
);
