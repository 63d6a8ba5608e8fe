// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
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

const wrap = (content: string, locale: "en" | "es" = "en") => (
  <MessageProvider locale={locale} messages={messagesOf(locale)}>
    <ToastHost>
      <MarkdownText content={content} />
    </ToastHost>
  </MessageProvider>
);
const show = (content: string, locale: "en" | "es" = "en") => render(wrap(content, locale));
const user = userEvent.setup();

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

  it("a refusal of the text is said as the native side words it, with no other way, and clears on the next try", async () => {
    answers["write_calendar_event_temp_file"] = { ok: false, error: { PathValidation: "Calendar event exceeds maximum size" } };
    show(CALENDAR);
    await user.click(screen.getByRole("button", { name: "Add to Calendar" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Calendar event exceeds maximum size");
    expect(screen.queryByRole("button", { name: "Save as event.ics…" })).toBeNull();
    answers["write_calendar_event_temp_file"] = { ok: true, value: "/tmp/x.ics" };
    await user.click(screen.getByRole("button", { name: "Add to Calendar" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });

  it("without a calendar program says what is missing and saves the event through the save dialog", async () => {
    answers["write_calendar_event_temp_file"] = {
      ok: false,
      error: { FileSystem: "Could not open calendar event: Unable to find terminal required for application" },
    };
    answers["save_calendar_event_file"] = { ok: true, value: "/home/ana/Documents/event.ics" };
    show(CALENDAR);
    await user.click(screen.getByRole("button", { name: "Add to Calendar" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("No calendar program on this computer opened the appointment.");
    expect(alert.textContent).not.toContain("terminal");
    await user.click(within(alert).getByRole("button", { name: "Save as event.ics…" }));
    expect((await within(alert).findByRole("status")).textContent).toBe("Appointment saved as /home/ana/Documents/event.ics.");
    const saved = calls.filter((c) => c.key === "save_calendar_event_file");
    expect(saved).toHaveLength(1);
    expect(saved[0]!.args["icsContent"]).toBe(calls.find((c) => c.key === "write_calendar_event_temp_file")!.args["icsContent"]);
  });

  it.each([
    ["a closed save dialog says nothing", { ok: false, error: { PathValidation: "Dialog cancelled." } } as Answer, null],
    ["a failed save says why", { ok: false, error: { Io: "No space left on device" } } as Answer, "No space left on device"],
  ])("%s", async (_name, answer, said) => {
    answers["write_calendar_event_temp_file"] = { ok: false, error: { FileSystem: "Could not open calendar event: no handler" } };
    answers["save_calendar_event_file"] = answer;
    show(CALENDAR);
    await user.click(screen.getByRole("button", { name: "Add to Calendar" }));
    await user.click(await screen.findByRole("button", { name: "Save as event.ics…" }));
    await waitFor(() => expect(calls.filter((c) => c.key === "save_calendar_event_file")).toHaveLength(1));
    const alert = screen.getByRole("alert");
    await waitFor(() => expect((within(alert).getByRole("button", { name: "Save as event.ics…" }) as HTMLButtonElement).disabled).toBe(false));
    expect(within(alert).queryByRole("status")?.textContent ?? null).toBe(said);
  });

  it("while the block is still arriving without its start, shows no date and cannot be added yet", () => {
    const partial = "Here it is:\n\n```calendar\nSUMMARY:Quarterly review\nDTST";
    const { rerender } = show(partial);
    expect(document.querySelector(".calendar-page-day")?.textContent).toBe("…");
    expect((screen.getByRole("button", { name: "Add to Calendar" }) as HTMLButtonElement).disabled).toBe(true);
    rerender(wrap(`${partial}ART:20261101T120000\n`));
    expect(document.querySelector(".calendar-page-day")?.textContent).toBe("1");
    expect((screen.getByRole("button", { name: "Add to Calendar" }) as HTMLButtonElement).disabled).toBe(true);
    rerender(wrap(`${partial}ART:20261101T120000\n\`\`\`\n`));
    expect((screen.getByRole("button", { name: "Add to Calendar" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows escaped text as it reads: a comma, a semicolon, a line break", () => {
    show("```calendar\nSUMMARY:Smith\\, Jones\nLOCATION:Suite 4\\; 2nd floor\nDESCRIPTION:Bring W-2\\nand 1099\n```");
    expect(screen.getByRole("heading", { name: "Smith, Jones" })).toBeTruthy();
    expect(screen.getByText("Suite 4; 2nd floor")).toBeTruthy();
    expect(document.querySelector(".calendar-description")?.textContent).toBe("Bring W-2\nand 1099");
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

  it("without a mail program says what is missing and copies the draft to the clipboard", async () => {
    answers["plugin:opener|open_url"] = { ok: false, error: "Operation not supported" };
    show(EMAIL);
    await user.click(screen.getByRole("button", { name: "Open in Email" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("No mail program on this computer opened the draft.");
    expect(alert.textContent).not.toContain("Operation not supported");
    await user.click(within(alert).getByRole("button", { name: "Copy Draft" }));
    expect((await within(alert).findByRole("status")).textContent).toBe("Draft copied to the clipboard.");
    expect(calls.at(-1)).toEqual({
      key: "plugin:clipboard-manager|write_text",
      args: { text: "To: ana@firm.example\nCc: bo@firm.example\nSubject: Q&A\n\nHi Ana,\nsee you." },
    });
  });

  it("shows its own texts in the user's language", () => {
    show(EMAIL + "\n\n```calendar\nSUMMARY:x\n```", "es");
    expect(screen.getByRole("button", { name: "Abrir en el correo" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Añadir al calendario" })).toBeTruthy();
    expect(screen.getByText("Borrador de correo")).toBeTruthy();
    expect(screen.getByText("Listo para enviar")).toBeTruthy();
    expect([...document.querySelectorAll(".letter-label")].map((e) => e.textContent)).toEqual(["Para", "CC", "Asunto"]);
  });

  it("other languages stay code blocks", () => {
    show("```ics\nSUMMARY:x\n```");
    expect(document.querySelector(".calendar-card")).toBeNull();
    expect(screen.getByText("SUMMARY:x")).toBeTruthy();
  });
});
