import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeWindow, MemoryStorage } from "../test-support/bridge_doubles";
import { readUserSetting, writeUserSetting } from "./user_settings";
import { recordReports } from "../test-support/recorded_reports";

/** A shell whose store service keeps "user-settings.json" in a Map; `fail` makes its commands fail. */
function shellWithStore(initial: Record<string, unknown> = {}, fail?: (command: string) => boolean) {
  const file = new Map(Object.entries(initial));
  let saves = 0;
  const fake = installFakeWindow((key, args) => {
    const command = key.replace("plugin:store|", "");
    if (fail?.(command)) throw `Failed to ${command} the store`;
    switch (command) {
      case "load":
        expect(args["path"]).toBe("user-settings.json");
        return 7;
      case "get":
        return [file.get(args["key"] as string) ?? null, file.has(args["key"] as string)];
      case "set":
        file.set(args["key"] as string, args["value"]);
        return null;
      case "save":
        saves += 1;
        return null;
      default:
        throw `unexpected ${key}`;
    }
  });
  return { fake, file, saves: () => saves };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("user settings in the shell", () => {
  it("reads the store first", async () => {
    const { fake } = shellWithStore({ "app-locale": "es" });
    fake.localStorage.setItem("app-locale", "en");
    expect(await readUserSetting("app-locale")).toBe("es");
  });

  it("moves a local-storage value into the store when the store has none", async () => {
    const { fake, file, saves } = shellWithStore();
    fake.localStorage.setItem("vite-ui-theme", "dark");
    expect(await readUserSetting("vite-ui-theme")).toBe("dark");
    expect(file.get("vite-ui-theme")).toBe("dark");
    expect(saves()).toBe(1);
  });

  it("writes the store, saves it and mirrors the value into local storage", async () => {
    const { fake, file, saves } = shellWithStore();
    await writeUserSetting("vite-ui-theme", "light");
    expect(file.get("vite-ui-theme")).toBe("light");
    expect(saves()).toBe(1);
    expect(fake.localStorage.getItem("vite-ui-theme")).toBe("light");
  });

  it("answers from local storage and reports when the store fails", async () => {
    const reports = recordReports();
    const { fake } = shellWithStore({}, (c) => c === "get");
    fake.localStorage.setItem("app-locale", "zh-CN");
    expect(await readUserSetting("app-locale")).toBe("zh-CN");
    expect(reports.failures("settings", "load")).toEqual(["Failed to get the store"]);
  });

  it("still writes local storage when saving the store fails", async () => {
    const reports = recordReports();
    const { fake } = shellWithStore({}, (c) => c === "save");
    await writeUserSetting("app-locale", "es");
    expect(fake.localStorage.getItem("app-locale")).toBe("es");
    expect(reports.failures("settings", "save-user-setting")).toEqual(["Failed to save the store"]);
  });

  it("does not report a store file that is busy", async () => {
    const reports = recordReports();
    installFakeWindow((key) => {
      if (key === "plugin:store|load") return 3;
      throw "write failed: EBUSY";
    });
    await writeUserSetting("app-locale", "es");
    expect(reports.all).toEqual([]);
  });
});

describe("user settings outside the shell", () => {
  it("use local storage only", async () => {
    const localStorage = new MemoryStorage();
    vi.stubGlobal("window", { localStorage });
    await writeUserSetting("vite-ui-theme", "dark");
    expect(localStorage.getItem("vite-ui-theme")).toBe("dark");
    expect(await readUserSetting("vite-ui-theme")).toBe("dark");
    expect(await readUserSetting("app-locale")).toBeNull();
  });
});
