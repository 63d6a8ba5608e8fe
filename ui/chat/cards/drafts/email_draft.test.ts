import { describe, expect, it } from "vitest";

import { mailtoUrl, parseEmail } from "./email_draft";

describe("parseEmail", () => {
  it.each([
    {
      name: "fields, with and without a blank after the colon",
      raw: "To: ana@firm.example\nFrom:me@firm.example\nCc: b@x.example\nBcc: c@x.example\nSubject: Your 2025 return\nBody: Hello Ana,",
      want: {
        to: "ana@firm.example",
        from: "me@firm.example",
        cc: "b@x.example",
        bcc: "c@x.example",
        subject: "Your 2025 return",
        body: "Hello Ana,",
      },
    },
    {
      name: "other lines continue the field before them; trailing blank lines are dropped",
      raw: "intro ignored\r\nSubject: Docs\r\nBody: Hi,\r\n\r\nNote: bring the W-2.\r\nThanks\r\n\r\n\r\n",
      want: { subject: "Docs", body: "Hi,\n\nNote: bring the W-2.\nThanks" },
    },
    {
      name: "names are exact and letters or digits only",
      raw: "Subject: A\nsubject: B\nX-Mailer: c\nHtmlBody: <p>Hi</p>",
      want: { subject: "A\nsubject: B\nX-Mailer: c", htmlBody: "<p>Hi</p>" },
    },
    { name: "nothing that parses", raw: "just some words", want: {} },
  ])("$name", ({ raw, want }) => {
    expect(parseEmail(raw)).toEqual(want);
  });
});

describe("mailtoUrl", () => {
  it.each([
    {
      name: "recipient, then cc, then subject; @ stays readable",
      email: { to: "ana@firm.example", cc: "bo@firm.example", subject: "Hello" },
      url: "mailto:ana@firm.example?cc=bo@firm.example&subject=Hello",
    },
    {
      name: "the parameters in their order, From left out",
      email: { body: "B", subject: "S", bcc: "z@x.example", cc: "y@x.example", to: "x@x.example", from: "me@x.example" },
      url: "mailto:x@x.example?cc=y@x.example&bcc=z@x.example&subject=S&body=B",
    },
    {
      name: "characters that would end a part are encoded",
      email: { to: "a&b@x.example?cc=evil@x.example", subject: "Q&A = 100% #1?", body: "Line 1\nLine 2 ünï" },
      url: "mailto:a%26b@x.example%3Fcc%3Devil@x.example?subject=Q%26A%20%3D%20100%25%20%231%3F&body=Line%201%0ALine%202%20%C3%BCn%C3%AF",
    },
    {
      name: "several recipients",
      email: { to: "a@x.example, b@y.example" },
      url: "mailto:a@x.example%2C%20b@y.example",
    },
    {
      name: "the HTML body only without a plain one",
      email: { to: "a@x.example", htmlBody: "<b>Hi</b>" },
      url: "mailto:a@x.example?body=%3Cb%3EHi%3C%2Fb%3E",
    },
    {
      name: "the plain body wins over the HTML one",
      email: { to: "a@x.example", body: "Hi", htmlBody: "<b>Hi</b>" },
      url: "mailto:a@x.example?body=Hi",
    },
    { name: "no recipient and blank fields", email: { cc: "  ", subject: "Hi" }, url: "mailto:?subject=Hi" },
  ])("$name", ({ email, url }) => {
    expect(mailtoUrl(email)).toBe(url);
    expect(new URL(url).protocol).toBe("mailto:");
  });
});
