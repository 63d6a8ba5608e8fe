// Adding files and folders through the file bank's flows: a picked folder waits for its review and
// uploads nothing before it is confirmed.

import { join } from "node:path";

import { describe, expect, it } from "vitest";

import { counts, fileIdOf, flowsBed } from "../test-support/file_bank_flows_bed";

const bed = flowsBed();
const { file, bank, linkedFileIds, uploads } = bed;

describe("adding a folder", () => {
  it("shows the review with the scan's counts and uploads nothing until it is confirmed", async () => {
    const a = file("a.pdf");
    const b = file("notes.md", "# notes");
    file("setup.exe");
    const nested = file("sub/c.pdf");
    const b1 = bank();

    await expect(b1.flows.addPaths([bed.folder], { selectionKind: "folder" })).resolves.toEqual(counts(0, 0, 0));
    expect(b1.state().entries).toEqual([]);
    expect(b1.state().pendingScan).toMatchObject({
      localPath: bed.folder,
      includeSubfolders: false,
      analysis: { totalIncluded: 2, totalExcluded: 1, includedCountByExtension: { pdf: 1, md: 1 } },
    });
    expect(uploads()).toEqual([]);

    await b1.flows.toggleSubfolders(true);
    expect(b1.state().pendingScan?.includedFiles.map((row) => row.path)).toEqual([a, b, nested]);
    expect(b1.state().pendingScan?.includeSubfolders).toBe(true);
    expect(uploads()).toEqual([]);

    const attached = await b1.flows.confirmScan();
    expect(uploads()).toEqual([[a, b, nested]]);
    expect(b1.state().pendingScan).toBeUndefined();
    // The two PDFs are classified, the Markdown file ingested as text.
    expect(attached).toEqual(counts(3, 1, 2));
    expect(b1.fileAt(b)?.status).toBe("completed");
    expect([b1.fileAt(a)?.status, b1.fileAt(nested)?.status]).toEqual(["processing", "processing"]);
    expect(await linkedFileIds()).toEqual([a, b, nested].map((path) => fileIdOf(b1.fileAt(path))!).sort());
    b1.dispose();
  });

  it("a cancelled review adds nothing, and a folder whose scan fails shows nothing", async () => {
    file("a.pdf");
    const b1 = bank();
    await b1.flows.addPaths([bed.folder], { selectionKind: "folder" });
    b1.flows.cancelScan();
    expect(b1.state()).toEqual({ entries: [], isProcessing: false });

    bed.native.failing.set("scan_directory_for_file_bank", { PathValidation: "Path does not exist" });
    await expect(b1.flows.addPaths([join(bed.folder, "gone")], { selectionKind: "folder" })).resolves.toEqual(counts(0, 0, 0));
    expect(b1.state()).toEqual({ entries: [], isProcessing: false });
    expect(uploads()).toEqual([]);
    b1.dispose();
  });
});
