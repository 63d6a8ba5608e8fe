// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { removeGrantToken, storeGrantToken } from "../../bridge";
import { noticeTexts } from "../../test-support/notices";
import { MessageProvider, messagesOf } from "../languages";
import { ToastHost } from "../ui/toast";
import { FilePathLink } from "./FilePathLink";
import { useOpenPathInScope } from "./use_open_path";

let calls: { key: string; args: Record<string, unknown> }[];
let answer: unknown;

beforeEach(() => {
  calls = [];
  storeGrantToken("c1", "token-1");
  window.webkit = {
    messageHandlers: {
      ondrel: {
        postMessage: async ({ key, args }) => {
          calls.push({ key, args: JSON.parse(args) as Record<string, unknown> });
          return JSON.stringify(answer);
        },
      },
    },
  };
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  removeGrantToken("c1");
  delete window.webkit;
  vi.restoreAllMocks();
});

function Link({ path, kind }: { path: string; kind: "file" | "directory" }) {
  const open = useOpenPathInScope();
  return <FilePathLink path={path} kind={kind} onOpen={(p, k) => open("c1", p, k)} />;
}

function renderLink(path: string, kind: "file" | "directory") {
  render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ToastHost>
        <Link path={path} kind={kind} />
      </ToastHost>
    </MessageProvider>,
  );
}

describe("opening a shown path", () => {
  it.each([
    {
      name: "a file no file manager shows names it and its folder",
      path: "/home/ana/Clients/Harbor/invoice 412.pdf",
      kind: "file" as const,
      error: { FileSystem: "Could not reveal path: No application is registered as handling this file" },
      command: "reveal_granted_path",
      said: "No file manager on this computer could show invoice 412.pdf.It is in /home/ana/Clients/Harbor.",
    },
    {
      name: "a folder nothing opens names the folder",
      path: "/home/ana/Clients/Harbor",
      kind: "directory" as const,
      error: { FileSystem: "Could not open path: Operation not supported" },
      command: "open_granted_path",
      said: "No file manager on this computer could open this folder./home/ana/Clients/Harbor",
    },
    {
      name: "a file gone since it was listed says so",
      path: "/home/ana/Clients/Harbor/old.pdf",
      kind: "file" as const,
      error: { FileSystem: "Could not reveal path: path doesn't exist" },
      command: "reveal_granted_path",
      said: "old.pdf is no longer there./home/ana/Clients/Harbor/old.pdf",
    },
  ])("$name", async ({ path, kind, error, command, said }) => {
    answer = { ok: false, error };
    renderLink(path, kind);
    await userEvent.click(screen.getByRole("button"));
    await waitFor(() => expect(noticeTexts().map((text) => text.replace(/×$/, ""))).toEqual([said]));
    expect(calls).toEqual([{ key: command, args: { path, grantToken: "token-1" } }]);
  });

  it("a reveal that worked says nothing", async () => {
    answer = { ok: true, value: null };
    renderLink("/home/ana/a.pdf", "file");
    await userEvent.click(screen.getByRole("button"));
    await waitFor(() => expect(calls).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(noticeTexts()).toEqual([]);
  });
});
