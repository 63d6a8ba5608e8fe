// The shell's updater and process restart as the page uses them. The native side offers only a
// strictly newer, signed version; the page decides when to ask and what to show.

import { invoke } from "../bridge";

export interface Update {
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
  /** The native handle of the checked update, for its download. */
  rid: number;
}

export interface UpdaterApi {
  check(): Promise<Update | null>;
  downloadAndInstall(update: Update): Promise<void>;
  restart(): Promise<void>;
}

function optionalText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** The updater's answer to a check, or null when it offers nothing the page can use. */
export function readUpdate(answer: unknown): Update | null {
  if (typeof answer !== "object" || answer === null) return null;
  const record = answer as Record<string, unknown>;
  const { version, currentVersion, rid } = record;
  if (typeof version !== "string" || typeof currentVersion !== "string" || typeof rid !== "number") return null;
  const update: Update = { version, currentVersion, rid };
  const date = optionalText(record["date"]);
  const body = optionalText(record["body"]);
  if (date !== undefined) update.date = date;
  if (body !== undefined) update.body = body;
  return update;
}

/** The shell's services answer failures as texts; as errors they can be told apart and reported. */
export function asError(failure: unknown): Error {
  if (failure instanceof Error) return failure;
  return new Error(typeof failure === "string" ? failure : JSON.stringify(failure));
}

export const shellUpdater: UpdaterApi = {
  async check() {
    return readUpdate(await invoke("plugin:updater|check"));
  },
  async downloadAndInstall(update) {
    await invoke("plugin:updater|download_and_install", { rid: update.rid });
  },
  async restart() {
    await invoke("plugin:process|restart");
  },
};
