// The user's settings (language, theme): "user-settings.json" in the shell's store, every value mirrored
// into local storage so that the page can start with it before the store answers. Outside the shell
// local storage alone.

import { isNativeShell } from "../bridge";
import { STORAGE_NAMES } from "../base/storage_names";
import { isPassingStoreFailure, openKvStore } from "./kv_store";
import { captureFailure } from "./telemetry/capture_failure";

function report(error: unknown, action: string): void {
  captureFailure(error, { feature: "settings", action, predicate: (e) => !isPassingStoreFailure(e) });
}

function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeLocal(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Only the mirror is lost; the store keeps the value.
  }
}

/** The local-storage mirror of a setting: what the page can paint with before the store answers. */
export function readMirroredUserSetting(key: string): string | null {
  return readLocal(key);
}

const settingsStore = () => openKvStore(STORAGE_NAMES.userSettingsStore);

export async function readUserSetting(key: string): Promise<string | null> {
  if (!isNativeShell()) return readLocal(key);
  try {
    const store = await settingsStore();
    const stored = await store.get(key);
    if (typeof stored === "string") return stored;
    // A value from before the store existed moves into it.
    const local = readLocal(key);
    if (local !== null) {
      await store.set(key, local);
      await store.save();
    }
    return local;
  } catch (error) {
    report(error, "load");
    return readLocal(key);
  }
}

export async function writeUserSetting(key: string, value: string): Promise<void> {
  if (isNativeShell()) {
    try {
      const store = await settingsStore();
      await store.set(key, value);
      await store.save();
    } catch (error) {
      report(error, "save-user-setting");
    }
  }
  writeLocal(key, value);
}
