import { describe, expect, it } from "vitest";

import { buildExportDocument, EXPORT_SECURITY_POLICY } from "./export_document";
import { markdownToExportHtml } from "./markdown_to_html";
import { formatPhoneForDisplay, preparedByHtml, websiteHref } from "./prepared_by";
import { suggestPdfFilename } from "./suggested_filename";

const PIXEL = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

describe("the Markdown of an export", () => {
  it.each([
    ["a script element", "Hello\n\n<script>alert(1)</script>", ["<script", "alert(1)"], "<p>Hello</p>"],
    ["an event attribute", 'Text <img src="x" onerror="alert(1)"> and <b onclick="x()">bold</b>', ["onerror", "onclick", "<b"], "Text"],
    ["a javascript: link", "[click](javascript:alert(1))", ["javascript:"], "<a>click</a>"],
    ["a remote image", "![chart](https://example.com/chart.png)", ["example.com", "src="], '<img alt="chart">'],
    ["a relative image", "![chart](chart.png)", ["chart.png"], '<img alt="chart">'],
    ["an inline frame", '<iframe src="https://example.com"></iframe>', ["iframe"], ""],
  ])("drops %s", (_name, markdown, absent, kept) => {
    const html = markdownToExportHtml(markdown);
    for (const text of absent) expect(html).not.toContain(text);
    expect(html).toContain(kept);
  });

  it.each([
    ["a data: image", `![logo](${PIXEL})`, `<img src="${PIXEL}" alt="logo">`],
    ["a blob: image", "![scan](blob:ondrel://localhost/1b2c)", '<img src="blob:ondrel://localhost/1b2c" alt="scan">'],
    ["an https link", "[site](https://example.com)", '<a href="https://example.com">site</a>'],
    ["a table", "| A | B |\n|---|---|\n| 1 | 2 |", "<td>1</td>"],
    ["a task list", "- [x] filed", 'type="checkbox"'],
    ["strikethrough", "~~old~~", "<del>old</del>"],
    ["an autolink", "www.example.com", '<a href="http://www.example.com">www.example.com</a>'],
    ["a footnote", "Note[^1]\n\n[^1]: Source.", "Source."],
  ])("keeps %s", (_name, markdown, expected) => {
    expect(markdownToExportHtml(markdown)).toContain(expected);
  });
});

describe("the Markdown of an export beyond the parser's bounds", () => {
  it.each([
    ["a list nested 3,000 deep (6 KB)", "- ".repeat(3000) + "x"],
    ["100 KB of stars", "*".repeat(100_000)],
  ])("turns %s into escaped plain text", (_name, markdown) => {
    expect(markdownToExportHtml(markdown)).toBe(`<p class="md-plain">${markdown}</p>`);
  });

  it("escapes the HTML written in such a note", () => {
    const markdown = ">".repeat(100) + ' <script>alert(1)</script> <img src="https://example.com/x.png">';
    const html = markdownToExportHtml(markdown);
    expect(html).not.toContain("<script");
    expect(html).not.toContain("<img");
    expect(html).toContain("&lt;script&gt;alert(1)&lt;/script&gt;");
  });

  it("keeps a note's inline picture beyond the size of a chat reply", () => {
    const picture = `data:image/png;base64,${"QUJD".repeat(50_000)}`;
    expect(markdownToExportHtml(`# Scan\n\n![receipt](${picture})`)).toContain(`<img src="${picture}" alt="receipt">`);
  });
});

describe("the export document", () => {
  it("carries the exact security policy, the charset and viewport, and no header without one asked for", () => {
    const html = buildExportDocument("# Title");
    expect(EXPORT_SECURITY_POLICY).toBe("default-src 'none'; img-src data: blob:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none';");
    expect(html.startsWith('<!DOCTYPE html><html lang="en"><head><meta charset="utf-8" />')).toBe(true);
    expect(html).toContain(`<meta http-equiv="Content-Security-Policy" content="${EXPORT_SECURITY_POLICY}" />`);
    expect(html).toContain('<meta name="viewport" content="width=device-width, initial-scale=1" />');
    expect(html).toContain("<body><h1>Title</h1></body>");
    expect(html).not.toContain("prepared-by");
  });

  it("has no header and no header styles with neither organisation nor profile", () => {
    const html = buildExportDocument("text", { preparedBy: { data: { organization: null, profile: null }, heading: "Prepared By" } });
    expect(html).not.toContain("prepared-by");
  });

  it("heads the document with the escaped profile, logo and links", () => {
    const html = buildExportDocument("Body", {
      preparedBy: {
        heading: "Prepared By",
        data: {
          organization: { name: "  Org row name  " },
          profile: { name: `Smith & "Sons" <Tax>`, address: "1 Main St\nSuite <2>", phone: "+15551234567", email: "desk@smith.example", website: "smith.example" },
          logoDataUrl: PIXEL,
        },
      },
    });
    const header = html.slice(html.indexOf("<header"), html.indexOf("</header>"));
    expect(header).toContain('<h1 class="prepared-by-heading">Prepared By</h1>');
    expect(header).toContain('<p class="prepared-by-name">Smith &amp; &quot;Sons&quot; &lt;Tax&gt;</p>');
    expect(header).toContain('<p class="prepared-by-address">1 Main St<br />Suite &lt;2&gt;</p>');
    expect(header).toContain('<a href="tel:+15551234567">(555) 123-4567</a>');
    expect(header).toContain('<a href="mailto:desk@smith.example">desk@smith.example</a>');
    expect(header).toContain('<a href="https://smith.example">smith.example</a>');
    expect(header).toContain(`<div class="prepared-by-logo"><img src="${PIXEL}" alt="Smith &amp; &quot;Sons&quot; &lt;Tax&gt;" /></div>`);
    expect(html).toContain('</header><hr class="prepared-by-divider" /><p>Body</p>');
    expect(html).toContain(".prepared-by-divider {");
  });

  it("takes the organisation's trimmed name without a profile name, and leaves out what is missing", () => {
    const header = preparedByHtml({ organization: { name: "  Meridian CPA " }, profile: { website: "ftp://files.example" } }, "Prepared By")!;
    expect(header).toContain('<p class="prepared-by-name">Meridian CPA</p>');
    expect(header).not.toContain("ftp");
    expect(header).not.toContain("prepared-by-logo");
    expect(header).not.toContain("prepared-by-address");
  });

  it.each([
    ["+15551234567", "(555) 123-4567"],
    ["5551234567", "5551234567"],
    ["+445551234567", "+445551234567"],
    ["+1555123456", "+1555123456"],
  ])("shows the phone %s as %s", (stored, shown) => expect(formatPhoneForDisplay(stored)).toBe(shown));

  it.each([
    ["example.com", "https://example.com"],
    ["http://example.com", "http://example.com"],
    ["HTTPS://example.com/a", "HTTPS://example.com/a"],
    ["ftp://example.com", undefined],
    ["javascript:alert(1)", undefined],
  ])("links the website %s to %s", (website, href) => expect(websiteHref(website)).toBe(href));
});

describe("the suggested file name", () => {
  it.each([
    ["# Q3 Review: Smith/Jones\n\nBody", "_", "Q3_Review-_Smith-Jones.pdf"],
    ["\n\n  ## Engagement   letter 2025", "_", "Engagement_letter_2025.pdf"],
    ["# A*B?C|D<E>F\"G\\H", "-", "A-B-C-D-E-F-G-H.pdf"],
    ["# Year end", "__", "Year_end.pdf"],
    ["# Year end", null, "Year_end.pdf"],
    ["# Year end", ".", "Year.end.pdf"],
    ["Plain first line", "_", "ondrel_markdown.pdf"],
    ["### # ##  \nText", "_", "ondrel_markdown.pdf"],
    ["", "_", "ondrel_markdown.pdf"],
    ["# Tab\there", "_", "Tab-here.pdf"],
  ])("%j with %j suggests %s", (markdown, subDelimiter, expected) => {
    expect(suggestPdfFilename(markdown, subDelimiter)).toBe(expected);
  });
});
