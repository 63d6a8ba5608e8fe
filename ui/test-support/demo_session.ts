// The demo user's access token at the stand-in backend, for tests of requests made with it.

import { createBackendClient } from "../core/backend/client";
import { memoryStorage, standInBackend } from "./stand_in_backend";

export async function demoAccessToken(): Promise<string> {
  const { url, publishableKey, demo } = standInBackend();
  const client = createBackendClient({ url, publishableKey, storage: memoryStorage() });
  try {
    const { data, error } = await client.auth.signInWithPassword({ email: demo.email, password: demo.password });
    if (error !== null || data.session === null) throw new Error(`demo sign-in failed: ${error?.message ?? "no session"}`);
    return data.session.access_token;
  } finally {
    await client.auth.stopAutoRefresh();
  }
}
