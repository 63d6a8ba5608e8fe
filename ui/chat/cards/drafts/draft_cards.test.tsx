// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { MessageProvider, messagesOf } from "../../../core/languages";
import { MarkdownText } from "../../MarkdownText";
import { ToastHost } from "../../../core/ui/toast";

type Answer = { ok: true; value: unknown } | { ok: false; error: unknown };
let calls: { key: string; args: Record<string, unknown> }[];
let answers: Record<string, Answer>;

beforeEach(() => {
  calls = [];
  answers = {};
  window.webkit = {
    messageHandlers: {
      ondrel: {
        postMessage: async ({ key, args }) => {
          calls.push({ key, args: JSON.parse(args) as Record<string, unknown> });
          return JSON.stringify(answers[key] ?? { ok: true, value: null });
        },
      },
    },
  };
});

afterEach(() => {
  cleanup();
  delete window.webkit;
});

const show = (content: string) =>
  render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ToastHost>
        <MarkdownText content={content} />
      </ToastHost>
    </MessageProvider>,
  );

const CALENDAR = "Here it is:\n\n```calendar\nSUMMARY:Quarterly\n  review\nDTSTART:20261101T120000\nDTEND:20261101T130000\nLOCATION:Office\n```\n";
const EMAIL = "```email\nTo: ana@firm.example\nCc: bo@firm.example\nSubject: Q&A\nBody: Hi Ana,\nsee you.\n```";

describe("calendar card", () => {
  it("shows the event and hands the completed calendar text to the native command", async () => {
    answers["write_calendar_event_temp_file"] = { ok: true, value: "/tmp/ondrel-calendar-events/x.ics" };
    show(CALENDAR);
    expect(screen.getByRole("heading", { name: "Quarterly review" })).toBeTruthy();
    expect(screen.getByText("Office")).toBeTruthy();
    expect(screen.getAllByText("NOVEMBER")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Add to Calendar" }));
    await waitFor(() => expect(calls.map((c) => c.key)).toContain("write_calendar_event_temp_file"));
    const ics = calls.find((c) => c.key === "write_calendar_event_temp_file")!.args["icsContent"];
    expect(ics).toBe(
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ondrel//Ondrel Agent//EN\r\nBEGIN:VEVENT\r\nSUMMARY:Quarterly\r\n  review\r\n" +
        "DTSTART:20261101T120000\r\nDTEND:20261101T130000\r\nLOCATION:Office\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
    );
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the native side's refusal on the card, and clears it on the next try", async () => {
    answers["write_calendar_event_temp_file"] = { ok: false, error: { FileSystem: "Could not open calendar event: no handler" } };
    show(CALENDAR);
    fireEvent.click(screen.getByRole("button", { name: "Add to Calendar" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Could not open calendar event: no handler");
    answers["write_calendar_event_temp_file"] = { ok: true, value: "/tmp/x.ics" };
    fireEvent.click(screen.getByRole("button", { name: "Add to Calendar" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });

  it("a block that does not parse still shows a card with today's page", () => {
    show("```calendar\nnothing here\n```");
    const today = new Date().getDate().toString();
    expect(document.querySelector(".calendar-page-day")?.textContent).toBe(today);
    expect(document.querySelector(".calendar-when")).toBeNull();
    expect(screen.getByRole("button", { name: "Add to Calendar" })).toBeTruthy();
  });
});

describe("e-mail card", () => {
  it("shows the draft and opens its mailto address through the URL opener", async () => {
    show(EMAIL);
    expect(screen.getByText("ana@firm.example")).toBeTruthy();
    expect(screen.getByText("Draft Email")).toBeTruthy();
    expect(screen.getByText("Ready to send")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Open in Email" }));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]).toEqual({
      key: "plugin:opener|open_url",
      args: { url: "mailto:ana@firm.example?cc=bo@firm.example&subject=Q%26A&body=Hi%20Ana%2C%0Asee%20you." },
    });
  });

  it("shows the opener's failure on the card", async () => {
    answers["plugin:opener|open_url"] = { ok: false, error: "No application is registered as handling this file" };
    show(EMAIL);
    fireEvent.click(screen.getByRole("button", { name: "Open in Email" }));
    expect((await screen.findByRole("alert")).textContent).toBe("No application is registered as handling this file");
  });

  it("other languages stay code blocks", () => {
    show("```ics\nSUMMARY:x\n```");
    expect(document.querySelector(".calendar-card")).toBeNull();
    expect(screen.getByText("SUMMARY:x")).toBeTruthy();
  });
});
