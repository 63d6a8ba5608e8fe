// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import { setFailureReporter } from "../core/telemetry/capture_failure";
import { ToastHost } from "../core/ui/toast";
import { UpdateDialog } from "./UpdateDialog";
import type { UpdaterApi } from "./updater";

// The notes' renderer failing as a whole, as when its code cannot be loaded or throws on the notes.
vi.mock("./ReleaseNotes", () => ({
  ReleaseNotes: () => {
    throw new Error("notes failed");
  },
}));

afterEach(() => {
  cleanup();
  setFailureReporter(null);
  vi.restoreAllMocks();
});

describe("release notes that fail to render", () => {
  it("leave the offer in place with the notes as plain text, and are reported", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const reported: unknown[] = [];
    setFailureReporter({ exception: (error) => reported.push(error), message: () => undefined });
    const updater: UpdaterApi = {
      check: async () => ({ version: "1.2.0", currentVersion: "1.1.0", rid: 7, body: "### Fixes\n\n- Faster scans" }),
      downloadAndInstall: async () => undefined,
      restart: async () => undefined,
    };
    render(
      <MessageProvider locale="en" messages={messagesOf("en")}>
        <ToastHost>
          <p>The window behind</p>
          <UpdateDialog updater={updater} />
        </ToastHost>
      </MessageProvider>,
    );
    await act(async () => undefined);
    const notes = await screen.findByTestId("update-notes");
    expect(notes.querySelector(".md-plain")?.textContent).toBe("### Fixes\n\n- Faster scans");
    expect(screen.getByText("The window behind")).toBeTruthy();
    expect(reported.map((e) => (e as Error).message)).toEqual(["notes failed"]);
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    expect(screen.queryByTestId("update-dialog")).toBeNull();
  });
});
