// The file bank's backend jobs: whether a file has active or failed ones, and queueing classifications,
// one or many, with one trigger of the orchestrator.

import type { SupabaseClient } from "@supabase/supabase-js";

import { errorMessageOf } from "../bridge";
import { mapBounded } from "./bounded";
import { inBatches, inListFilter } from "./in_list";
import { PATH_QUERIES_IN_FLIGHT, ROWS_PER_INSERT, type FileBankPlatform, type JobStates } from "./platform_types";

/** File ids per job-state query: the ids ride in the address. */
const IDS_PER_QUERY = 100;
const UNIQUE_VIOLATION = "23505";

export type FileBankJobs = Required<Pick<FileBankPlatform, "hasActiveJobs" | "hasFailedJobs" | "enqueueClassifyJob" | "enqueueClassifyJobs" | "jobStatesOf">>;

export function fileBankJobs(
  client: SupabaseClient,
  orgId: string,
  userId: string,
  invokeJobOrchestrator: () => Promise<void>,
): FileBankJobs {
  async function hasJobWith(fileId: string, statuses: readonly string[], operation: string): Promise<boolean> {
    const { data, error } = await client
      .from("jobs")
      .select("id")
      .eq("file_id", fileId)
      .filter("status", "in", inListFilter(statuses))
      .limit(1);
    if (error) throw new Error(`[file-bank] ${operation} failed: ${errorMessageOf(error)}`);
    return (data ?? []).length > 0;
  }

  const classifyJobRow = (fileId: string) => ({ org_id: orgId, file_id: fileId, kind: "classify", created_by: userId });

  /** Queues one classification; answers the failure, none when queued or already queued. */
  async function insertClassifyJob(fileId: string): Promise<Error | undefined> {
    const { error } = await client.from("jobs").insert(classifyJobRow(fileId));
    // A classification already queued for the file is what was asked for.
    if (!error || error.code === UNIQUE_VIOLATION) return undefined;
    return new Error(`[file-bank] enqueueClassifyJob failed for ${fileId}: ${errorMessageOf(error)}`);
  }

  return {
    hasActiveJobs: (fileId) => hasJobWith(fileId, ["created", "running"], "hasActiveJobs"),
    hasFailedJobs: (fileId) => hasJobWith(fileId, ["failed"], "hasFailedJobs"),

    async enqueueClassifyJob(fileId) {
      const failure = await insertClassifyJob(fileId);
      if (failure !== undefined) throw failure;
      await invokeJobOrchestrator();
    },

    async enqueueClassifyJobs(fileIds) {
      const failures = new Map<string, unknown>();
      let queued = false;
      for (const batch of inBatches([...new Set(fileIds)], ROWS_PER_INSERT)) {
        const { error } = await client.from("jobs").insert(batch.map(classifyJobRow));
        if (!error) {
          queued = true;
          continue;
        }
        // One refused row refuses the whole insert: each file of the batch is asked again on its own,
        // so that a job already queued counts as queued and every other file keeps its own answer.
        await mapBounded(batch, PATH_QUERIES_IN_FLIGHT, async (fileId) => {
          const failure = await insertClassifyJob(fileId);
          if (failure === undefined) queued = true;
          else failures.set(fileId, failure);
        });
      }
      if (queued) await invokeJobOrchestrator();
      return failures;
    },

    async jobStatesOf(fileIds) {
      const states = new Map<string, JobStates>();
      const unique = [...new Set(fileIds)];
      for (const fileId of unique) states.set(fileId, { active: false, failed: false });
      const answers = await mapBounded(inBatches(unique, IDS_PER_QUERY), PATH_QUERIES_IN_FLIGHT, async (batch) => {
        const { data, error } = await client
          .from("jobs")
          .select("file_id, status")
          .filter("file_id", "in", inListFilter(batch))
          .filter("status", "in", inListFilter(["created", "running", "failed"]));
        if (error) throw new Error(`[file-bank] hasActiveJobs failed: ${errorMessageOf(error)}`);
        return (data ?? []) as Array<{ file_id: string; status: string }>;
      });
      for (const row of answers.flat()) {
        const state = states.get(row.file_id);
        if (state === undefined) continue;
        if (row.status === "failed") state.failed = true;
        else state.active = true;
      }
      return states;
    },
  };
}
