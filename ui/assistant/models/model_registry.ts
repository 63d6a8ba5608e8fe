// The chat's models: the organisation's registry table, its local cache, the built-in fallback and the
// lookup from a picker id to the provider's model.

import type { AgentModel } from "../messages";
import { catalogueModel } from "./model_catalogue";

export const MODEL_REGISTRY_CACHE_KEY = "ondrel.model_registry.v1";
export const NO_CHAT_MODELS = "No chat models configured";
export const FALLBACK_DISPLAY_ID = "sonnet-4-6";
const FALLBACK_CONTEXT_WINDOW = 1_000_000;

/** One row of the backend's `model_registry` table, as the page reads it. */
export interface ModelRegistryRow {
  display_id: string;
  model_id: string;
  label: string;
  context_window: number;
  max_output_tokens: number;
  is_default: boolean;
  display_order: number;
}

export const MODEL_REGISTRY_COLUMNS =
  "display_id,model_id,label,context_window,max_output_tokens,is_default,display_order";

export const BUILT_IN_MODEL_ROWS: readonly ModelRegistryRow[] = [
  {
    display_id: "sonnet-4-6",
    model_id: "claude-sonnet-4-6",
    label: "Sonnet 4.6",
    context_window: 1_000_000,
    max_output_tokens: 64_000,
    is_default: true,
    display_order: 20,
  },
  {
    display_id: "opus-4-7",
    model_id: "claude-opus-4-7",
    label: "Opus 4.7",
    context_window: 1_000_000,
    max_output_tokens: 128_000,
    is_default: false,
    display_order: 30,
  },
];

/** An entry of the model picker. */
export interface ModelOption {
  id: string;
  label: string;
  provider: "anthropic";
  contextWindow: number;
  maxOutputTokens: number;
}

interface LookupEntry {
  provider: "anthropic";
  model: string;
  contextWindow: number;
  maxOutputTokens?: number;
}

export function modelOptionsOf(rows: readonly ModelRegistryRow[]): ModelOption[] {
  return rows.map((row) => ({
    id: row.display_id,
    label: row.label,
    provider: "anthropic",
    contextWindow: row.context_window,
    maxOutputTokens: row.max_output_tokens,
  }));
}

export function defaultDisplayIdOf(rows: readonly ModelRegistryRow[]): string {
  return (rows.find((row) => row.is_default) ?? rows[0])?.display_id ?? FALLBACK_DISPLAY_ID;
}

function isRow(value: unknown): value is ModelRegistryRow {
  if (typeof value !== "object" || value === null) return false;
  const row = value as Record<string, unknown>;
  return (
    typeof row["display_id"] === "string" &&
    typeof row["model_id"] === "string" &&
    typeof row["label"] === "string" &&
    typeof row["context_window"] === "number" &&
    typeof row["max_output_tokens"] === "number"
  );
}

/** Rows as they came from the table or the cache; anything unusable is dropped rather than trusted. */
export function usableRows(value: unknown): ModelRegistryRow[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isRow).map((row) => ({
    ...row,
    is_default: row.is_default === true,
    display_order: typeof row.display_order === "number" ? row.display_order : 0,
  }));
}

type CacheStorage = Pick<Storage, "getItem" | "setItem">;

function pageStorage(): CacheStorage | undefined {
  try {
    return typeof window !== "undefined" ? window.localStorage : undefined;
  } catch {
    return undefined;
  }
}

/** The rows of the last table answer, or null when the cache is missing, unreadable or empty. */
export function readCachedRows(storage: CacheStorage | undefined = pageStorage()): ModelRegistryRow[] | null {
  try {
    const text = storage?.getItem(MODEL_REGISTRY_CACHE_KEY);
    if (text === null || text === undefined) return null;
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== "object" || parsed === null || !Array.isArray((parsed as { rows?: unknown }).rows)) return null;
    const rows = usableRows((parsed as { rows: unknown }).rows);
    return rows.length > 0 ? rows : null;
  } catch {
    return null;
  }
}

/** Keeps the table answer for the next start; a storage that refuses is no failure of the chat. */
export function writeCachedRows(rows: readonly ModelRegistryRow[], storage: CacheStorage | undefined = pageStorage()): void {
  try {
    storage?.setItem(MODEL_REGISTRY_CACHE_KEY, JSON.stringify({ rows }));
  } catch {
    // The cache only speeds up the next start.
  }
}

/** Picker id → provider model, starting from the built-in models with the registry laid over them. */
export class ModelLookup {
  private entries = new Map<string, LookupEntry>();
  private defaultId = FALLBACK_DISPLAY_ID;

  constructor() {
    this.reset();
  }

  reset(): void {
    this.entries = new Map(
      BUILT_IN_MODEL_ROWS.map((row) => [
        row.display_id,
        { provider: "anthropic", model: row.model_id, contextWindow: row.context_window },
      ]),
    );
    this.defaultId = FALLBACK_DISPLAY_ID;
  }

  apply(rows: readonly ModelRegistryRow[]): void {
    for (const row of rows) {
      this.entries.set(row.display_id, {
        provider: "anthropic",
        model: row.model_id,
        contextWindow: row.context_window,
        maxOutputTokens: row.max_output_tokens,
      });
    }
    this.defaultId = defaultDisplayIdOf(rows);
  }

  get defaultDisplayId(): string {
    return this.defaultId;
  }

  private entryFor(displayId: string): LookupEntry {
    return this.entries.get(displayId) ?? this.entries.get(this.defaultId) ?? this.entries.get(FALLBACK_DISPLAY_ID)!;
  }

  modelFor(displayId: string): AgentModel {
    const entry = this.entryFor(displayId);
    return catalogueModel(entry.provider, entry.model, entry.contextWindow, entry.maxOutputTokens);
  }

  contextWindowFor(displayId: string): number {
    return (this.entries.get(displayId) ?? this.entries.get(this.defaultId))?.contextWindow ?? FALLBACK_CONTEXT_WINDOW;
  }
}

/** The page's one lookup: the chat views and the run safeguard read the same registry. */
export const modelLookup = new ModelLookup();

/** US dollars per million tokens. */
export interface ModelPrices {
  input: number;
  output: number;
  cacheRead: number;
  cacheWrite: number;
}

const PRICES: Readonly<Record<string, ModelPrices>> = {
  "claude-sonnet-4-6": { input: 3, output: 15, cacheRead: 0.3, cacheWrite: 3.75 },
  "claude-opus-4-7": { input: 5, output: 25, cacheRead: 0.5, cacheWrite: 6.25 },
};

export function pricesFor(modelId: string): ModelPrices {
  return PRICES[modelId] ?? PRICES["claude-sonnet-4-6"]!;
}

/** What a usage record costs in US dollars at the model's prices. */
export function usageCostUsd(
  modelId: string,
  usage: { input: number; output: number; cacheRead: number; cacheWrite: number },
): number {
  const p = pricesFor(modelId);
  return (usage.input * p.input + usage.output * p.output + usage.cacheRead * p.cacheRead + usage.cacheWrite * p.cacheWrite) / 1e6;
}
