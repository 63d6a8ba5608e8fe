// The backend calls of the chat hook: who is signed in, and closing an agent prompt.

import type { SupabaseClient } from "@supabase/supabase-js";

import type { ChatBackend } from "./chat_session";

export function supabaseChatBackend(client: Pick<SupabaseClient, "auth" | "rpc">): ChatBackend {
  return {
    async currentUserId() {
      const { data, error } = await client.auth.getUser();
      return error !== null ? { id: null, error } : { id: data.user?.id ?? null };
    },
    async closeAgentPrompt(args) {
      const { error } = await client.rpc("close_agent_prompt", args);
      return { error };
    },
  };
}
