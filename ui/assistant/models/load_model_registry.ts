// Loading the registry: the cached or built-in list at once, then the table's answer.

import type { SupabaseClient } from "@supabase/supabase-js";
import { useEffect, useState } from "react";

import {
  BUILT_IN_MODEL_ROWS,
  MODEL_REGISTRY_COLUMNS,
  NO_CHAT_MODELS,
  modelLookup,
  modelOptionsOf,
  readCachedRows,
  usableRows,
  writeCachedRows,
  type ModelLookup,
  type ModelOption,
  type ModelRegistryRow,
} from "./model_registry";

export interface ModelRegistryState {
  models: ModelOption[];
  defaultModelId: string;
  loading: boolean;
  error: string | null;
}

export interface RegistrySources {
  client: Pick<SupabaseClient, "from">;
  storage?: Pick<Storage, "getItem" | "setItem"> | undefined;
  lookup?: ModelLookup;
}

function stateOf(rows: readonly ModelRegistryRow[], lookup: ModelLookup, loading: boolean, error: string | null): ModelRegistryState {
  lookup.apply(rows);
  return { models: modelOptionsOf(rows), defaultModelId: lookup.defaultDisplayId, loading, error };
}

/** The state to show before the table answers. */
export function initialRegistryState(sources: Omit<RegistrySources, "client">): ModelRegistryState {
  const rows = readCachedRows(sources.storage) ?? BUILT_IN_MODEL_ROWS;
  return stateOf(rows, sources.lookup ?? modelLookup, true, null);
}

/** Queries the table; the answer replaces the list only when it holds rows. */
export async function queryRegistry(sources: RegistrySources, current: ModelRegistryState): Promise<ModelRegistryState> {
  const lookup = sources.lookup ?? modelLookup;
  let answer: { data: unknown; error: { message: string } | null };
  try {
    answer = await sources.client
      .from("model_registry")
      .select(MODEL_REGISTRY_COLUMNS)
      .eq("is_user_selectable", true)
      .order("display_order", { ascending: true });
  } catch (failure) {
    return { ...current, loading: false, error: failure instanceof Error ? failure.message : String(failure) };
  }
  if (answer.error !== null) return { ...current, loading: false, error: answer.error.message };
  const rows = usableRows(answer.data);
  if (rows.length === 0) return { ...current, loading: false, error: NO_CHAT_MODELS };
  writeCachedRows(rows, sources.storage);
  return stateOf(rows, lookup, false, null);
}

/** The registry as one chat view sees it; an answer that arrives after the view closed is dropped. */
export function useModelRegistry(sources: () => RegistrySources): ModelRegistryState {
  const [state, setState] = useState<ModelRegistryState>(() => initialRegistryState(sources()));
  useEffect(() => {
    let open = true;
    void queryRegistry(sources(), state).then((next) => {
      if (open) setState(next);
    });
    return () => {
      open = false;
    };
    // One query per view.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the first sources and state are the ones queried
  }, []);
  return state;
}
