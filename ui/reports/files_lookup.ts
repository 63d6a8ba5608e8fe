// Which of a set of file ids the organisation's `files` table holds, optionally only classified ones.

import type { SupabaseClient } from "@supabase/supabase-js";

import { errorMessageOf } from "../bridge";
import { inBatches, inListFilter } from "../file-bank/in_list";

const IDS_PER_QUERY = 50;

export function filesLookup(client: SupabaseClient, orgId: string) {
  return async (ids: readonly string[], { classifiedOnly }: { classifiedOnly: boolean }): Promise<Set<string>> => {
    const found = new Set<string>();
    for (const batch of inBatches([...new Set(ids)], IDS_PER_QUERY)) {
      let query = client.from("files").select("id").eq("org_id", orgId).filter("id", "in", inListFilter(batch));
      if (classifiedOnly) query = query.not("classification", "is", null);
      const { data, error } = await query;
      if (error) throw new Error(errorMessageOf(error));
      for (const row of (data ?? []) as Array<{ id: string }>) found.add(row.id);
    }
    return found;
  };
}
