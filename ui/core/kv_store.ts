// The shell's key-value store: named JSON files in the application's data folder, saved explicitly.

import { errorMessageOf, invoke } from "../bridge";

export interface KvStore {
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  save(): Promise<void>;
}

const service = (command: string) => `plugin:store|${command}`;

class ShellKvStore implements KvStore {
  constructor(private readonly rid: number) {}

  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[unknown, boolean]>(service("get"), { rid: this.rid, key });
    return exists ? (value as T) : undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke(service("set"), { rid: this.rid, key, value });
  }

  async delete(key: string): Promise<boolean> {
    return invoke<boolean>(service("delete"), { rid: this.rid, key });
  }

  async save(): Promise<void> {
    await invoke(service("save"), { rid: this.rid });
  }
}

const opened = new Map<string, Promise<KvStore>>();

/** Opens a store file once per page; a failed open is tried again on the next call. */
export function openKvStore(path: string): Promise<KvStore> {
  let store = opened.get(path);
  if (store === undefined) {
    store = invoke<number>(service("load"), { path, options: { defaults: {} } }).then((rid) => new ShellKvStore(rid));
    store.catch(() => opened.delete(path));
    opened.set(path, store);
  }
  return store;
}

/** Store failures of a file that is being rotated or is busy are passing: they are not reported. */
export function isPassingStoreFailure(error: unknown): boolean {
  const message = errorMessageOf(error).toLowerCase();
  return ["file rotated", "was rotated", "ebusy", "resource busy"].some((text) => message.includes(text));
}
