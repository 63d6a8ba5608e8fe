// The file bank's flows as a whole: a folder of many files settled each by its own road, and one file
// followed through the backend's processing to the end.

import { describe, expect, it } from "vitest";

import { grantTokenKey } from "../bridge";
import { counts, fileIdOf, flowsBed } from "../test-support/file_bank_flows_bed";
import { eventually } from "../test-support/eventually";
import { gate, NativeSideDouble } from "../test-support/native_side_double";
import { channelsJoined, closeStandInOrg, insertFile, standInOrg } from "../test-support/stand_in_org";
import { control } from "../test-support/stand_in_backend";

const bed = flowsBed();
const { file, bank, linkedFileIds, jobsOf, uploads } = bed;

describe("a folder of many files", () => {
  interface Recorded {
    seq: number;
    method: string;
    url: string;
    bodyText: string;
  }
  const lastSeq = async () => (await control<Recorded[]>("requests")).at(-1)?.seq ?? 0;
  const requestsTo = async (table: string, after: number, method: string) =>
    (await control<Recorded[]>(`requests?prefix=${encodeURIComponent(`/rest/v1/${table}`)}&after=${after}`)).filter(
      (r) => r.method === method && (r.bodyText.includes(bed.scope) || r.bodyText.includes(bed.org.orgId) || decodeURIComponent(r.url).includes(bed.scope)),
    );

  it("settles every file by its own road, linking the uploads with one request and queueing their classification with one insert", async () => {
    const pdfs = Array.from({ length: 6 }, (_, i) => file(`invoice ${i}.pdf`));
    const texts = [file("notes.md"), file("ledger.csv"), file("memo.txt")];
    const held = file("held.pdf");
    const heldId = await insertFile(bed.org, { source_path: held, original_filename: "held.pdf", parsed_md: "# held" });
    const b1 = bank();
    await b1.flows.addPaths([bed.folder], { selectionKind: "folder" });
    const after = await lastSeq();

    await expect(b1.flows.confirmScan()).resolves.toEqual(counts(10, 4, 6));
    expect(uploads()).toEqual([[...pdfs, ...texts].sort()]);
    for (const path of pdfs) expect(b1.fileAt(path)).toMatchObject({ status: "processing" });
    for (const path of texts) expect(b1.fileAt(path)).toMatchObject({ status: "completed" });
    expect(b1.fileAt(held)).toEqual({ localPath: held, hasSidecar: false, status: "completed", fileId: heldId });
    const uploadedIds = [...pdfs, ...texts].map((path) => fileIdOf(b1.fileAt(path))!);
    expect(await linkedFileIds()).toEqual([heldId, ...uploadedIds].sort());
    for (const path of pdfs) {
      expect(await jobsOf(fileIdOf(b1.fileAt(path))!)).toEqual([{ kind: "classify", status: "created" }]);
      expect(b1.manager.getJob(path)).toMatchObject({ status: "processing", conversationId: bed.scope });
    }
    expect(bed.native.callsOf("ingest_simple_text_file")).toHaveLength(texts.length);

    // One link request for the reconnected file, one for the uploads; one insert of jobs and one trigger.
    expect(await requestsTo("conversation_files", after, "POST")).toHaveLength(2);
    expect(await requestsTo("jobs", after, "POST")).toHaveLength(1);
    expect(bed.native.callsOf("invoke_orchestrator")).toHaveLength(1);
    b1.dispose();
  });

  it("a file removed from the bank while its ingest runs is not classified when the ingest fails", async () => {
    const removed = file("removed.md");
    const other = file("other.pdf");
    const ingest = gate();
    bed.native.override("ingest_simple_text_file", async () => {
      await ingest.opened;
      throw { Io: "file vanished" };
    });
    const b1 = bank();
    const added = b1.flows.addPaths([bed.folder], { selectionKind: "folder" }).then(() => b1.flows.confirmScan());
    await eventually(() => expect(bed.native.callsOf("ingest_simple_text_file")).toHaveLength(1));
    const removedId = fileIdOf(b1.fileAt(removed))!;
    await b1.flows.removeEntry(removed);
    ingest.open();

    await expect(added).resolves.toEqual(counts(1, 0, 1));
    expect(b1.fileAt(removed)).toBeUndefined();
    expect(await jobsOf(removedId)).toEqual([]);
    expect(b1.manager.getJob(removed)).toBeUndefined();
    expect(b1.fileAt(other)?.status).toBe("processing");
    expect(await linkedFileIds()).toEqual([fileIdOf(b1.fileAt(other))!]);
    b1.dispose();
  });
});

describe("the whole road", () => {
  it("follows an uploaded file through the backend's processing to completed over the realtime channel", async () => {
    // An organisation of its own: the processing runs every job its organisation has queued.
    const road = await standInOrg("Road Firm");
    bed.native = new NativeSideDouble(road);
    bed.native.window.sessionStorage.setItem(grantTokenKey(bed.scope), bed.native.grantToken);
    bed.native.runPipeline = true;
    bed.native.retention = "forever";
    const path = file("w-2 2024.pdf");
    const b1 = bank(road);
    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 1));
    await channelsJoined(road.client);
    const fileId = fileIdOf(b1.fileAt(path))!;

    await eventually(() => expect(b1.fileAt(path)?.status).toBe("completed"));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "completed", fileId });
    expect(b1.manager.getJob(path)?.status).toBe("completed");
    const { data: jobs } = await road.client.from("jobs").select("kind, status").eq("file_id", fileId);
    expect(jobs).toEqual(
      expect.arrayContaining([
        { kind: "classify", status: "completed" },
        { kind: "parse", status: "completed" },
        { kind: "extract", status: "completed" },
      ]),
    );
    b1.dispose();
    await closeStandInOrg(road);
  });
});
