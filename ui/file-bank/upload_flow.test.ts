// Uploading what the backend did not hold, and removing or cancelling files while they upload or process.

import { describe, expect, it } from "vitest";

import { counts, fileIdOf, flowsBed } from "../test-support/file_bank_flows_bed";
import { eventually } from "../test-support/eventually";
import { gate } from "../test-support/native_side_double";

const bed = flowsBed();
const { file, bank, linkedFileIds, jobsOf, uploads } = bed;

describe("uploading", () => {
  it("a failed upload fails its files with the fixed text for a native error answer", async () => {
    const path = file("a.pdf");
    bed.native.failing.set("upload_files_to_storage", { Upload: "storage refused" });
    const b1 = bank();
    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 0));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "failed", error: "Upload failed" });
    b1.dispose();
  });

  it("removing one of three uploading files lets the upload finish, drops that file's result and unlinks it", async () => {
    const [a, b, c] = ["a.pdf", "b.pdf", "c.pdf"].map((name) => file(name));
    bed.native.uploadGate = gate();
    const b1 = bank();
    await b1.flows.addPaths([bed.folder], { selectionKind: "folder" });
    const confirmed = b1.flows.confirmScan();
    await eventually(() => expect(uploads()).toHaveLength(1));
    expect(b1.state().entries[0]!.files.map((f) => f.status)).toEqual(["uploading", "uploading", "uploading"]);

    await b1.flows.removeEntry(b!);
    expect(bed.native.callsOf("cancel_file_bank_upload")).toEqual([]);
    bed.native.uploadGate.open();
    await expect(confirmed).resolves.toEqual(counts(2, 0, 2));

    expect(b1.state().entries[0]!.files.map((f) => [f.localPath, f.status])).toEqual([
      [a, "processing"],
      [c, "processing"],
    ]);
    const { data } = await bed.org.client.from("files").select("id").eq("source_path", b!).single();
    const removedId = (data as { id: string }).id;
    expect(await linkedFileIds()).toEqual([fileIdOf(b1.fileAt(a!))!, fileIdOf(b1.fileAt(c!))!].sort());
    expect(await linkedFileIds()).not.toContain(removedId);
    expect(await jobsOf(removedId)).toEqual([]);
    b1.dispose();
  });

  it("removing the last uploading file cancels the upload", async () => {
    const path = file("only.pdf");
    bed.native.uploadGate = gate();
    const b1 = bank();
    const added = b1.flows.addPaths([path], { selectionKind: "files" });
    await eventually(() => expect(uploads()).toHaveLength(1));
    const key = b1.state().entries[0]!.uploadCancelKey;

    await b1.flows.removeEntry(path);
    expect(bed.native.callsOf("cancel_file_bank_upload")).toEqual([{ cancelKey: key }]);
    bed.native.uploadGate.open();
    await expect(added).resolves.toEqual(counts(0, 0, 0));
    expect(b1.state()).toEqual({ entries: [], isProcessing: false });
    expect(await linkedFileIds()).toEqual([]);
    b1.dispose();
  });

  it("cancelling outstanding work removes every unfinished file and unlinks the processing ones", async () => {
    const done = file("done.md");
    const busy = file("busy.pdf");
    const b1 = bank();
    await b1.flows.addPaths([done, busy], { selectionKind: "files" });
    expect([b1.fileAt(done)?.status, b1.fileAt(busy)?.status]).toEqual(["completed", "processing"]);

    await b1.flows.cancelOutstanding();
    expect(b1.state().entries.map((entry) => entry.localPath)).toEqual([done]);
    expect(await linkedFileIds()).toEqual([fileIdOf(b1.fileAt(done))!]);
    b1.dispose();
  });
});
