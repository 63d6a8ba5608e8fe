// Recognising what the backend already holds of a scan's files: reconnected by path or by content
// instead of uploaded again.

import { describe, expect, it } from "vitest";

import { counts, flowsBed } from "../test-support/file_bank_flows_bed";
import { contentHash } from "../test-support/native_side_double";
import { insertFile, insertJob } from "../test-support/stand_in_org";
import { control } from "../test-support/stand_in_backend";

const bed = flowsBed();
const { file, bank, linkedFileIds, sourcePathOf, jobsOf, uploads } = bed;

describe("recognising what the backend holds", () => {
  it("reconnects a file held at the same path without uploading it", async () => {
    const path = file("held.pdf");
    const fileId = await insertFile(bed.org, { source_path: path, original_filename: "held.pdf", parsed_md: "# held" });
    const b1 = bank();

    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 1, 0));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "completed", fileId });
    expect(uploads()).toEqual([]);
    expect(await linkedFileIds()).toEqual([fileId]);
    b1.dispose();
  });

  it("reconnects content held under another path, points the record to the new place and rehydrates it from the local sidecar", async () => {
    const path = file("moved.pdf");
    const fileId = await insertFile(bed.org, { source_path: "/old/place/moved.pdf", original_filename: "moved.pdf", blake3: contentHash(path) });
    bed.native.sidecarPaths.add(path);
    const b1 = bank();

    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 1, 0));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: true, status: "completed", fileId });
    expect(bed.native.callsOf("rehydrate_file_from_sidecar").map((args) => args["request"])).toEqual([
      expect.objectContaining({ fileId, localPath: path, grantToken: bed.native.grantToken, orgId: bed.org.orgId }),
    ]);
    expect(uploads()).toEqual([]);
    expect(await sourcePathOf(fileId)).toBe(path);
    expect(await linkedFileIds()).toEqual([fileId]);
    b1.dispose();
  });

  it("reconnects a file whose backend processing failed as failed, and a retry queues its classification without an upload", async () => {
    const path = file("failed.pdf");
    const fileId = await insertFile(bed.org, { source_path: path, original_filename: "failed.pdf" });
    const job = await insertJob(bed.org, fileId, "classify");
    await control(`jobs/${job}/status`, { status: "failed", error_message: "classifier down" });
    const b1 = bank();

    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 0));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "failed", fileId, error: "Processing failed" });

    await b1.flows.retryEntry(path);
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "processing", fileId });
    expect(await jobsOf(fileId)).toEqual(expect.arrayContaining([{ kind: "classify", status: "created" }]));
    expect(b1.manager.getJob(path)).toMatchObject({ fileId, status: "processing", conversationId: bed.scope });
    expect(uploads()).toEqual([]);
    b1.dispose();
  });

  it("a failed lookup by path fails every file with its message and uploads nothing", async () => {
    const path = file("a.pdf");
    await control("faults", { pathPrefix: "/rest/v1/files", queryContains: bed.org.orgId, method: "GET", times: 1, status: 500, body: { message: "files down" } });
    const b1 = bank();
    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 0));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "failed", error: "[file-bank] findExistingFiles failed: files down" });
    expect(uploads()).toEqual([]);
    b1.dispose();
  });
});
