// What the tests know of the stand-in backend started for the run.

import { inject } from "vitest";

export interface StandInBackend {
  url: string;
  publishableKey: string;
  jwtSecret: string;
  demo: { email: string; password: string; orgId: string; userId: string };
}

declare module "vitest" {
  export interface ProvidedContext {
    standInBackend: StandInBackend;
  }
}

export function standInBackend(): StandInBackend {
  return inject("standInBackend");
}

/** Calls the stand-in's control API (test mode only). */
export async function control<T = unknown>(path: string, body?: unknown, method?: string): Promise<T> {
  const res = await fetch(`${standInBackend().url}/__control/${path}`, {
    method: method ?? (body === undefined ? "GET" : "POST"),
    headers: { "Content-Type": "application/json" },
    ...(body !== undefined ? { body: JSON.stringify(body) } : {}),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`control ${path}: ${res.status} ${text}`);
  return (text ? JSON.parse(text) : null) as T;
}

/** An in-memory session storage of the shape the backend client takes. */
export function memoryStorage() {
  const entries = new Map<string, string>();
  return {
    entries,
    getItem: async (key: string) => entries.get(key) ?? null,
    setItem: async (key: string, value: string) => void entries.set(key, value),
    removeItem: async (key: string) => void entries.delete(key),
  };
}
