// The processing an uploaded file is sent to: its plain text ingested, its current local sidecar
// rehydrated, the rest classified, and what fails when the backend refuses to queue a classification.

import { randomUUID } from "node:crypto";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { counts, fileIdOf, flowsBed } from "../test-support/file_bank_flows_bed";
import { closeStandInOrg, insertFile, standInOrg, type StandInOrg } from "../test-support/stand_in_org";

const bed = flowsBed();
const { file, bank, jobsOf } = bed;

describe("the processing of an upload", () => {
  it("ingests an uploaded Markdown file as text, and classifies it when the ingest fails", async () => {
    const text = file("notes.md", `# Notes ${randomUUID()}`);
    const other = file("other.md");
    const b1 = bank();

    await expect(b1.flows.addPaths([text], { selectionKind: "files" })).resolves.toEqual(counts(1, 1, 0));
    const textId = fileIdOf(b1.fileAt(text))!;
    expect(b1.fileAt(text)).toEqual({ localPath: text, hasSidecar: false, status: "completed", fileId: textId });
    const { data } = await bed.org.client.from("files").select("parsed_md").eq("id", textId).single();
    expect((data as { parsed_md: string }).parsed_md).toMatch(/^# Notes /);
    expect(await jobsOf(textId)).toEqual([]);

    bed.native.failing.set("ingest_simple_text_file", { Io: "file vanished" });
    await expect(b1.flows.addPaths([other], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 1));
    const otherId = fileIdOf(b1.fileAt(other))!;
    expect(b1.fileAt(other)?.status).toBe("processing");
    expect(await jobsOf(otherId)).toEqual([{ kind: "classify", status: "created" }]);
    expect(console.warn).toHaveBeenCalledWith("[file-bank] Simple text ingest failed; falling back to normal processing", { Io: "file vanished" });
    b1.dispose();
  });

  it("rehydrates an upload whose local sidecar is current instead of classifying it", async () => {
    const path = file("w2.pdf");
    bed.native.sidecarPaths.add(path);
    const b1 = bank();
    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 1, 0));
    const fileId = fileIdOf(b1.fileAt(path))!;
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: true, status: "completed", fileId });
    expect(bed.native.callsOf("rehydrate_file_from_sidecar")).toHaveLength(1);
    expect(await jobsOf(fileId)).toEqual([]);
    b1.dispose();
  });
});

describe("a classification the backend refuses", () => {
  let outsider: StandInOrg;
  beforeAll(async () => {
    outsider = await standInOrg("Outsider Firm");
  });
  afterAll(() => closeStandInOrg(outsider));

  it.each([
    { kind: "a PDF", name: "refused.pdf", error: "Unable to enqueue classify job or register for monitoring." },
    { kind: "a text file whose ingest failed", name: "refused.md", error: "Simple text ingest failed. Fallback failed: unable to enqueue classify job." },
  ])("fails $kind and follows nothing for it", async ({ name, error }) => {
    const path = file(name);
    // The upload answers a file of another organisation: the backend refuses to queue its job.
    const foreignId = await insertFile(outsider, { source_path: `/elsewhere/${name}`, original_filename: name });
    bed.native.override("upload_files_to_storage", () => ({
      operationId: randomUUID(),
      uploaded: [{ localPath: path, fileId: foreignId, hasSidecar: false, isDuplicate: false, canonicalFilename: name }],
      failed: [],
    }));
    bed.native.failing.set("ingest_simple_text_file", { Io: "file vanished" });
    const b1 = bank();

    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 0));
    expect(b1.fileAt(path)).toMatchObject({ status: "failed", error });
    expect(b1.manager.getJob(path)).toBeUndefined();
    const { data } = await outsider.client.from("jobs").select("id").eq("file_id", foreignId);
    expect(data).toEqual([]);
    b1.dispose();
  });
});
