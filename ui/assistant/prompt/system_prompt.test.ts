import { describe, expect, it } from "vitest";

import type { FileBankState } from "../../file-bank/state";
import { normalizeMode } from "./modes";
import * as sections from "./sections";
import { buildSystemPrompt, taggedFilesOf } from "./system_prompt";
import { timeContextAt } from "./time_context";

const headingsOf = (prompt: string) => prompt.split("\n").filter((line) => line.startsWith("## "));

const bank: FileBankState = {
  isProcessing: true,
  entries: [
    {
      localPath: "/home/ana/Clients/Reyes",
      status: "processing",
      files: [
        { localPath: "/home/ana/Clients/Reyes/W2.pdf", status: "completed", fileId: "f-1", hasSidecar: false },
        { localPath: "/home/ana/Clients/Reyes/1099.pdf", status: "uploading", hasSidecar: false },
        { localPath: "/home/ana/Clients/Reyes/copy of W2.pdf", status: "duplicate", fileId: "f-2", canonicalFilename: "W2.pdf", hasSidecar: false },
        { localPath: "/home/ana/Clients/Reyes/notes.txt", status: "processing", fileId: "f-3", hasSidecar: false },
        { localPath: "/home/ana/Clients/Reyes/known.pdf", status: "processing", fileId: "f-4", hasSidecar: true },
        { localPath: "/home/ana/Clients/Reyes/bad.pdf", status: "failed", error: "Upload failed", hasSidecar: false },
      ],
    },
    { localPath: "/home/ana/Receipt\\2024.pdf", status: "completed", files: [{ localPath: "/home/ana/Receipt\\2024.pdf", status: "completed", fileId: "f-5", hasSidecar: false }] },
  ],
};

describe("system prompt", () => {
  it("puts the organise sections in their order, each on its own line", () => {
    const prompt = buildSystemPrompt("organize");
    expect(headingsOf(prompt)).toEqual([
      "## Organize mode role",
      "## Tax document year comparison",
      "## File renames (chat handoff)",
      "## File Shelving Convention",
      "## Multiform PDFs Before Organize",
      "## Non-destructive PDF edits (`edit_pdf`)",
      "## query_sidecar path DSL (filter and transform server-side)",
      "## Email Drafts",
      "## Calendar Appointments",
    ]);
    expect(prompt.startsWith("\n## Organize mode role\n")).toBe(true);
    // Back to back: no blank line between fixed sections.
    expect(prompt).not.toMatch(/\n\n## /);
    for (const sub of ["### Required fields", "### Optional: `renamePreferences` (per row)", "### Getting `sourcePath`", "### Batching (soft guideline)", "### Submit and review"]) {
      expect(prompt).toContain(`\n${sub}\n`);
    }
    expect(prompt).toContain("PRODID:-//Ondrel//Ondrel Agent//EN");
  });

  it("gives the analyse mode its own role and no organise sections", () => {
    const prompt = buildSystemPrompt("analyze");
    expect(prompt.startsWith(sections.ANALYZE_ROLE)).toBe(true);
    expect(headingsOf(prompt)).toEqual([
      "## Tax document year comparison",
      "## Non-destructive PDF edits (`edit_pdf`)",
      "## query_sidecar path DSL (filter and transform server-side)",
      "## Email Drafts",
      "## Calendar Appointments",
    ]);
  });

  it("lists the readable files by id and name, in bank order, and leaves the section out when none is readable", () => {
    const tagged = taggedFilesOf(bank);
    // Still uploading or failed: not listed; a duplicate of a known file and a file with a local sidecar are.
    expect(tagged).toEqual([
      { fileId: "f-1", name: "W2.pdf" },
      { fileId: "f-2", name: "copy of W2.pdf" },
      { fileId: "f-4", name: "known.pdf" },
      { fileId: "f-5", name: "Receipt\\2024.pdf" },
    ]);
    const prompt = buildSystemPrompt("organize", tagged, null);
    expect(prompt.endsWith(
      "\n\n## Tagged Files\nYou can read the following files using the read_file_content tool:\n- f-1: W2.pdf\n- f-2: copy of W2.pdf\n- f-4: known.pdf\n- f-5: Receipt\\2024.pdf",
    )).toBe(true);

    expect(buildSystemPrompt("organize", taggedFilesOf({ entries: [], isProcessing: false }), null)).not.toContain("## Tagged Files");
    expect(buildSystemPrompt("organize", taggedFilesOf(undefined))).toBe(buildSystemPrompt("organize"));
  });

  it("adds the user's time after the mode prompt and before the files", () => {
    const time = timeContextAt(new Date("2026-01-15T19:30:05.250Z"), "America/New_York", "en-US");
    expect(time).toEqual({
      nowLocal: "Thursday, January 15, 2026 at 2:30:05 PM Eastern Standard Time",
      timeZone: "America/New_York",
      nowUtc: "2026-01-15T19:30:05.250Z",
      utcOffsetMinutes: -300,
    });
    const prompt = buildSystemPrompt("organize", [{ fileId: "f-1", name: "W2.pdf" }], time);
    const timeAt = prompt.indexOf("\n\n## User Time Context\n- Current local time: Thursday, January 15, 2026 at 2:30:05 PM Eastern Standard Time\n- Local timezone: America/New_York\n- Current UTC time: 2026-01-15T19:30:05.250Z\n- Current UTC offset minutes: -300\nUse this time context");
    expect(timeAt).toBeGreaterThan(0);
    expect(prompt.indexOf("\n\n## Tagged Files")).toBeGreaterThan(timeAt);
  });

  it("gives two messages an hour apart different time contexts, with the offset of each date", () => {
    const first = buildSystemPrompt("organize", null, timeContextAt(new Date("2026-07-04T12:00:00.000Z"), "America/New_York", "en-US"));
    const second = buildSystemPrompt("organize", null, timeContextAt(new Date("2026-07-04T13:00:00.000Z"), "America/New_York", "en-US"));
    expect(first).not.toBe(second);
    expect(first).toContain("- Current UTC offset minutes: -240");
    expect(timeContextAt(new Date("2026-07-04T12:00:00.000Z"), "Asia/Kolkata").utcOffsetMinutes).toBe(330);
  });

  it.each([
    ["organize", "organize"],
    ["analyze", "analyze"],
    ["plan", "organize"],
    [undefined, "organize"],
    [42, "organize"],
  ])("reads the mode %j as %s", (value, mode) => {
    expect(normalizeMode(value)).toBe(mode);
  });

  it("refuses a mode it has no prompt for", () => {
    expect(() => buildSystemPrompt("plan" as never)).toThrow("Unknown desktop agent mode: plan");
  });
});
