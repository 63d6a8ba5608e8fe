// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import { setFailureReporter, type FailureReporter } from "../core/telemetry/capture_failure";
import { ToastHost } from "../core/ui/toast";
import { forgetPostponedUpdates, UpdateDialog } from "./UpdateDialog";
import { readUpdate, type Update, type UpdaterApi } from "./updater";
import { noticeTitles } from "../test-support/notices";

interface Deferred {
  resolve(): void;
  reject(error: unknown): void;
}

class FakeUpdater implements UpdaterApi {
  answers: (Update | null | Error | string)[] = [];
  checks = 0;
  installs: Update[] = [];
  restarts = 0;
  install: Deferred | null = null;

  async check() {
    this.checks += 1;
    const answer = this.answers.shift() ?? null;
    if (answer instanceof Error || typeof answer === "string") throw answer;
    return answer;
  }

  downloadAndInstall(update: Update) {
    this.installs.push(update);
    return new Promise<void>((resolve, reject) => {
      this.install = { resolve, reject };
    });
  }

  async restart() {
    this.restarts += 1;
  }
}

const offer = (version: string, body?: string): Update => ({ version, currentVersion: "1.1.0", rid: 7, ...(body ? { body } : {}) });

let updater: FakeUpdater;
let reported: unknown[];

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  updater = new FakeUpdater();
  reported = [];
  const reporter: FailureReporter = { exception: (error) => reported.push(error), message: () => undefined };
  setFailureReporter(reporter);
  forgetPostponedUpdates();
});

afterEach(() => {
  cleanup();
  setFailureReporter(null);
  vi.useRealTimers();
});

const mount = async (locale: "en" | "es" = "en") => {
  const view = render(
    <MessageProvider key={locale} locale={locale} messages={messagesOf(locale)}>
      <ToastHost>
        <UpdateDialog updater={updater} />
      </ToastHost>
    </MessageProvider>,
  );
  await act(async () => undefined);
  return view;
};

const dialog = () => screen.queryByTestId("update-dialog");
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("the update check", () => {
  it.each([
    { name: "nothing offered", answer: null },
    { name: "the running version", answer: offer("1.1.0") },
    { name: "offline", answer: new Error("fetch failed: Could not resolve host: updates.ondrel.invalid") },
    { name: "offline, as the shell's text", answer: "fetch failed: Connection refused" },
  ])("$name: no dialog, no notice, no report", async ({ answer }) => {
    updater.answers = [answer];
    await mount();
    expect(updater.checks).toBe(1);
    expect(dialog()).toBeNull();
    expect(screen.queryByRole("status")).toBeNull();
    expect(reported).toEqual([]);
  });

  it("a failed check that is not the network is reported, and still silent", async () => {
    updater.answers = ["The update feed is not valid: missing signature"];
    await mount();
    expect(dialog()).toBeNull();
    expect(reported.map((e) => (e as Error).message)).toEqual(["The update feed is not valid: missing signature"]);
  });

  it("offers a newer version with its notes, raw HTML dropped", async () => {
    updater.answers = [offer("1.2.0", "### Fixes\n\n- Faster scans <img src=x onerror=alert(1)>\n\n<script>bad()</script>")];
    await mount();
    expect(screen.getByRole("heading", { name: "A new update is available!" })).toBeTruthy();
    expect(screen.getByText("1.2.0")).toBeTruthy();
    const notes = await screen.findByTestId("update-notes");
    expect(notes.querySelector("h3")?.textContent).toBe("Fixes");
    expect(notes.querySelector("li")?.textContent?.trim()).toBe("Faster scans");
    expect(notes.querySelector("img, script")).toBeNull();
    expect(notes.textContent).not.toContain("bad()");
  });

  it("shows notes nested 3,000 deep as plain text inside the dialog, which stays usable", async () => {
    const notes = "- ".repeat(3000) + "x";
    updater.answers = [offer("1.2.0", notes)];
    await mount();
    const area = await screen.findByTestId("update-notes");
    expect(area.querySelector(".md-plain")?.textContent).toBe(notes);
    expect(area.querySelector("li")).toBeNull();
    fireEvent.click(button("Later"));
    expect(dialog()).toBeNull();
    expect(reported).toEqual([]);
  });

  it("a version without notes has no notes area", async () => {
    updater.answers = [offer("1.2.0")];
    await mount();
    expect(dialog()).not.toBeNull();
    expect(screen.queryByTestId("update-notes")).toBeNull();
  });
});

describe("the dialog", () => {
  it('"Later" closes it; a change of language checks again but does not offer the same version', async () => {
    updater.answers = [offer("1.2.0"), offer("1.2.0")];
    const view = await mount();
    fireEvent.click(button("Later"));
    await act(async () => vi.advanceTimersByTime(300));
    expect(dialog()).toBeNull();
    view.unmount();
    await mount("es");
    expect(updater.checks).toBe(2);
    expect(dialog()).toBeNull();
  });

  it("the escape key is ignored while the update installs, and the program restarts after it", async () => {
    updater.answers = [offer("1.2.0")];
    await mount();
    fireEvent.click(button("Update"));
    await act(async () => undefined);
    expect(button("Updating...").disabled).toBe(true);
    expect(button("Later").disabled).toBe(true);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    await act(async () => vi.advanceTimersByTime(300));
    expect(dialog()).not.toBeNull();
    expect(updater.installs.map((u) => u.rid)).toEqual([7]);

    await act(async () => updater.install!.resolve());
    expect(updater.restarts).toBe(1);
  });

  it("a failed installation shows a notice, is reported, keeps the dialog and can be tried again", async () => {
    updater.answers = [offer("1.2.0")];
    await mount();
    fireEvent.click(button("Update"));
    await act(async () => updater.install!.reject("The update's signature does not verify"));
    expect(updater.restarts).toBe(0);
    expect(screen.getByText("Update failed")).toBeTruthy();
    expect(screen.getByText("Failed to download and install update")).toBeTruthy();
    expect(reported.map((e) => (e as Error).message)).toEqual(["The update's signature does not verify"]);
    expect(button("Update").disabled).toBe(false);

    fireEvent.click(button("Update"));
    await act(async () => updater.install!.reject(new Error("fetch failed: connection reset")));
    expect(reported).toHaveLength(1);
    expect(dialog()).not.toBeNull();
    // Escape closes the newest layer first: each failure's notice, then the dialog.
    expect(noticeTitles()).toEqual(["Update failed", "Update failed"]);
    for (const left of [["Update failed"], []]) {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
      await act(async () => vi.advanceTimersByTime(300));
      expect(noticeTitles()).toEqual(left);
      expect(dialog()).not.toBeNull();
    }
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    await act(async () => vi.advanceTimersByTime(300));
    expect(dialog()).toBeNull();
  });
});

describe("readUpdate", () => {
  it.each([
    { answer: null, want: null },
    { answer: { version: "1.2.0", currentVersion: "1.1.0" }, want: null },
    { answer: { rid: 1, version: "1.2.0", currentVersion: "1.1.0", date: null, body: "" }, want: { rid: 1, version: "1.2.0", currentVersion: "1.1.0" } },
    {
      answer: { rid: 2, version: "2.0.0", currentVersion: "1.1.0", date: "2026-12-01T10:00:00Z", body: "- x" },
      want: { rid: 2, version: "2.0.0", currentVersion: "1.1.0", date: "2026-12-01T10:00:00Z", body: "- x" },
    },
  ])("$answer", ({ answer, want }) => {
    expect(readUpdate(answer)).toEqual(want);
  });
});
