import type { SupabaseClient } from "@supabase/supabase-js";
import { describe, expect, it } from "vitest";

import { createBackendClient } from "../../core/backend/client";
import { memoryStorage, standInBackend } from "../../test-support/stand_in_backend";
import { summaryOutputLimit } from "../compaction/settings";
import { initialRegistryState, queryRegistry } from "./load_model_registry";
import {
  MODEL_REGISTRY_CACHE_KEY,
  ModelLookup,
  pricesFor,
  readCachedRows,
  usageCostUsd,
  type ModelRegistryRow,
} from "./model_registry";

function mapStorage(initial: Record<string, string> = {}) {
  const entries = new Map(Object.entries(initial));
  return {
    entries,
    getItem: (key: string) => entries.get(key) ?? null,
    setItem: (key: string, value: string) => void entries.set(key, value),
  };
}

const row = (display_id: string, model_id: string, extra: Partial<ModelRegistryRow> = {}): ModelRegistryRow => ({
  display_id,
  model_id,
  label: display_id.toUpperCase(),
  context_window: 200_000,
  max_output_tokens: 32_000,
  is_default: false,
  display_order: 10,
  ...extra,
});

/** A client whose `model_registry` query answers as given. */
function answeringClient(answer: { data: unknown; error: { message: string } | null } | Error): Pick<SupabaseClient, "from"> {
  const chain = {
    select: () => chain,
    eq: () => chain,
    order: () => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer)),
  };
  return { from: () => chain } as unknown as Pick<SupabaseClient, "from">;
}

describe("model registry", () => {
  it("starts from the built-in models with nothing cached, and the table's rows replace them and are cached", async () => {
    const { url, publishableKey, demo } = standInBackend();
    const client = createBackendClient({ url, publishableKey, storage: memoryStorage() });
    await client.auth.signInWithPassword({ email: demo.email, password: demo.password });
    const storage = mapStorage();
    const lookup = new ModelLookup();

    const initial = initialRegistryState({ storage, lookup });
    expect(initial).toMatchObject({ loading: true, error: null, defaultModelId: "sonnet-4-6" });
    expect(initial.models.map((m) => [m.id, m.label, m.contextWindow, m.maxOutputTokens])).toEqual([
      ["sonnet-4-6", "Sonnet 4.6", 1_000_000, 64_000],
      ["opus-4-7", "Opus 4.7", 1_000_000, 128_000],
    ]);

    const loaded = await queryRegistry({ client, storage, lookup }, initial);
    await client.auth.stopAutoRefresh();
    expect(loaded.loading).toBe(false);
    expect(loaded.error).toBeNull();
    expect(loaded.models.map((m) => m.id)).toEqual(["sonnet-4-6", "opus-4-7"]);
    const cached = JSON.parse(storage.entries.get(MODEL_REGISTRY_CACHE_KEY)!) as { rows: ModelRegistryRow[] };
    expect(cached.rows.map((r) => r.model_id)).toEqual(["claude-sonnet-4-6", "claude-opus-4-7"]);
  });

  it("serves a cache written by an earlier start before the query answers", () => {
    const storage = mapStorage({
      [MODEL_REGISTRY_CACHE_KEY]: JSON.stringify({ rows: [row("fast", "claude-haiku-9"), row("deep", "claude-opus-4-7", { is_default: true })] }),
    });
    const lookup = new ModelLookup();
    const state = initialRegistryState({ storage, lookup });
    expect(state.models.map((m) => m.id)).toEqual(["fast", "deep"]);
    expect(state.defaultModelId).toBe("deep");
    expect(lookup.modelFor("fast")).toMatchObject({ id: "claude-haiku-9", api: "anthropic-messages", provider: "anthropic", maxTokens: 32_000 });
  });

  it.each([
    ["missing", undefined],
    ["unreadable", "{not json"],
    ["not an object with rows", JSON.stringify([row("a", "b")])],
    ["empty", JSON.stringify({ rows: [] })],
    ["rows without their columns", JSON.stringify({ rows: [{ display_id: "x" }] })],
  ])("counts a %s cache as absent", (_case, text) => {
    const storage = mapStorage(text === undefined ? {} : { [MODEL_REGISTRY_CACHE_KEY]: text });
    expect(readCachedRows(storage)).toBeNull();
    expect(initialRegistryState({ storage, lookup: new ModelLookup() }).models.map((m) => m.id)).toEqual(["sonnet-4-6", "opus-4-7"]);
  });

  it("makes the first row the default when no row is marked so", async () => {
    const lookup = new ModelLookup();
    const storage = mapStorage();
    const state = await queryRegistry(
      { client: answeringClient({ data: [row("first", "m-1"), row("second", "m-2")], error: null }), storage, lookup },
      initialRegistryState({ storage, lookup }),
    );
    expect(state.defaultModelId).toBe("first");
    // A display id the lookup does not know resolves to the default model.
    expect(lookup.modelFor("retired").id).toBe("m-1");
    expect(lookup.contextWindowFor("retired")).toBe(200_000);
    // The built-in entries stay beneath the registry's.
    expect(lookup.modelFor("opus-4-7")).toMatchObject({ id: "claude-opus-4-7", maxTokens: 128_000, contextWindow: 1_000_000 });
  });

  it.each([
    ["an error answer", { data: null, error: { message: "permission denied for table model_registry" } }, "permission denied for table model_registry"],
    ["an empty answer", { data: [], error: null }, "No chat models configured"],
    ["a failed request", new Error("Failed to fetch"), "Failed to fetch"],
  ] as const)("keeps the current list on %s and reports it", async (_case, answer, error) => {
    const lookup = new ModelLookup();
    const storage = mapStorage();
    const initial = initialRegistryState({ storage, lookup });
    const state = await queryRegistry({ client: answeringClient(answer), storage, lookup }, initial);
    expect(state).toEqual({ ...initial, loading: false, error });
    expect(storage.entries.has(MODEL_REGISTRY_CACHE_KEY)).toBe(false);
  });

  it("ignores a storage that refuses the cache", async () => {
    const lookup = new ModelLookup();
    const storage = {
      getItem: () => {
        throw new Error("SecurityError");
      },
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    };
    const initial = initialRegistryState({ storage, lookup });
    const state = await queryRegistry({ client: answeringClient({ data: [row("only", "m-1")], error: null }), storage, lookup }, initial);
    expect(state.models.map((m) => m.id)).toEqual(["only"]);
  });

  it("prices each known model by its table and any other like Sonnet 4.6", () => {
    expect(pricesFor("claude-opus-4-7")).toEqual({ input: 5, output: 25, cacheRead: 0.5, cacheWrite: 6.25 });
    expect(pricesFor("claude-haiku-9")).toEqual(pricesFor("claude-sonnet-4-6"));
    expect(usageCostUsd("claude-sonnet-4-6", { input: 1_000_000, output: 100_000, cacheRead: 1_000_000, cacheWrite: 0 })).toBeCloseTo(3 + 1.5 + 0.3);
  });
});

describe("the output limit a model is described with", () => {
  // The catalogue knows the output limits of the provider's models; a registry row's own column serves
  // only a model the catalogue does not know. The summary request of a compaction takes the same limit.
  it.each([
    ["a known model whose row says less", "claude-sonnet-4-6", 4_000, 64_000, 13_107],
    ["a known model whose row says more", "claude-opus-4-7", 500_000, 128_000, 13_107],
    ["a model the catalogue does not know", "claude-haiku-9", 8_000, 8_000, 8_000],
    ["an unknown model with a small limit", "claude-mini-1", 2_048, 2_048, 2_048],
  ])("%s", (_case, modelId, rowLimit, maxTokens, summaryLimit) => {
    const storage = mapStorage({ [MODEL_REGISTRY_CACHE_KEY]: JSON.stringify({ rows: [row("picked", modelId, { max_output_tokens: rowLimit, is_default: true })] }) });
    const lookup = new ModelLookup();
    initialRegistryState({ storage, lookup });
    const model = lookup.modelFor("picked");
    expect(model).toMatchObject({ id: modelId, maxTokens });
    expect(summaryOutputLimit(model.maxTokens)).toBe(summaryLimit);
  });
});
