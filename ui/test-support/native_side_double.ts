// The native file-bank commands as tests meet them: answered through the bridge's test window, over
// real files in a temporary folder and against the real stand-in backend, the way the native side
// works (content found by hash, uploads as file rows, sidecars from the backend's record).

import { createHash, randomUUID } from "node:crypto";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { basename, extname, join } from "node:path";

import type { SupabaseClient } from "@supabase/supabase-js";

import type { ScannedFile, SidecarWriteResult, UploadResult } from "../bridge";
import { installFakeWindow, type FakeWindow } from "./bridge_doubles";

const INCLUDED = new Set(["pdf", "jpg", "jpeg", "png", "gif", "docx", "xlsx", "txt", "md", "csv", "tsv"]);

export interface NativeSideDoubleOptions {
  client: SupabaseClient;
  orgId: string;
  url: string;
  publishableKey: string;
}

type Answer = (args: Record<string, unknown>) => unknown;

/** A gate the test opens: uploads wait on it while it is closed. */
export interface Gate {
  opened: Promise<void>;
  open(): void;
}

export function gate(): Gate {
  let open!: () => void;
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { opened, open };
}

export const contentHash = (path: string) => createHash("sha256").update(readFileSync(path)).digest("hex");

export class NativeSideDouble {
  /** The commands received, and the storage the page's bridge reads grant tokens from. */
  readonly window: Pick<FakeWindow, "calls"> & { sessionStorage: Storage; localStorage: Storage };
  /** Paths whose content the local sidecar store holds. */
  readonly sidecarPaths = new Set<string>();
  /** What the next picks answer, in order. */
  readonly picks: string[][] = [];
  readonly grantToken = randomUUID();
  /** Commands answered with an error answer instead, by name. */
  readonly failing = new Map<string, unknown>();
  /** Uploads wait for this gate when set. */
  uploadGate: Gate | undefined;
  /** Whether queued jobs are handed to the backend's processing. */
  runPipeline = true;
  /** The commands whose answer (or error answer) has been handed back, in that order. */
  readonly answered: string[] = [];
  /** Set by `cancel_file_bank_upload`. */
  readonly cancelledKeys = new Set<string>();
  retention: string | null = null;
  private readonly overrides = new Map<string, Answer>();

  /**
   * "fake-window" replaces the global window (tests without a DOM); "page" keeps the DOM's window
   * (jsdom, for rendered components) and installs only the native handler on it.
   */
  constructor(
    private readonly options: NativeSideDoubleOptions,
    host: "fake-window" | "page" = "fake-window",
  ) {
    this.window = host === "page" ? this.installInPage() : installFakeWindow((key, args) => this.answer(key, args));
  }

  private installInPage(): NativeSideDouble["window"] {
    const calls: FakeWindow["calls"] = [];
    window.webkit = {
      messageHandlers: {
        ondrel: {
          postMessage: async ({ key, args }: { key: string; args: string }) => {
            const parsed = JSON.parse(args) as Record<string, unknown>;
            calls.push({ key, args: parsed });
            try {
              return JSON.stringify({ ok: true, value: (await this.answer(key, parsed)) ?? null });
            } catch (error) {
              return JSON.stringify({ ok: false, error });
            }
          },
        },
      },
    };
    return { calls, sessionStorage: window.sessionStorage, localStorage: window.localStorage };
  }

  /** Answers a command with `answer` instead of the double's own behaviour. */
  override(key: string, answer: Answer): void {
    this.overrides.set(key, answer);
  }

  callsOf(key: string): Array<Record<string, unknown>> {
    return this.window.calls.filter((call) => call.key === key).map((call) => call.args as Record<string, unknown>);
  }

  commandOrder(): string[] {
    return this.window.calls.map((call) => call.key);
  }

  private async answer(key: string, args: Record<string, unknown>): Promise<unknown> {
    try {
      return await this.respond(key, args);
    } finally {
      this.answered.push(key);
    }
  }

  private async respond(key: string, args: Record<string, unknown>): Promise<unknown> {
    if (this.failing.has(key)) throw this.failing.get(key);
    const override = this.overrides.get(key);
    if (override !== undefined) return override(args);
    const request = (args["request"] ?? {}) as Record<string, unknown>;
    switch (key) {
      case "grant_file_bank_paths":
        return { paths: this.picks.shift() ?? [], grantToken: this.grantToken };
      case "revoke_file_bank_grants":
      case "cancel_file_bank_upload":
        if (key === "cancel_file_bank_upload") this.cancelledKeys.add(String(args["cancelKey"]));
        return null;
      case "apply_sidecar_cache_retention":
        this.retention = (args["sidecarCacheRetention"] as string | null) ?? null;
        return null;
      case "scan_directory_for_file_bank":
        return this.scan(String(request["path"]), request["includeSubfolders"] !== false);
      case "find_existing_files_by_content":
        return { matches: await this.findByContent(request["files"] as string[]) };
      case "upload_files_to_storage":
        return this.upload(request["files"] as string[], request["cancelKey"] as string | undefined);
      case "fetch_and_write_sidecars":
        return this.fetchSidecars(request["fileIds"] as string[]);
      case "rehydrate_file_from_sidecar":
        return this.rehydrate(String(request["fileId"]), String(request["localPath"]));
      case "ingest_simple_text_file":
        return this.ingest(String(request["fileId"]), String(request["localPath"]));
      case "invoke_orchestrator":
        if (this.runPipeline) {
          await fetch(`${this.options.url}/functions/v1/orchestrator`, {
            method: "POST",
            headers: { apikey: String(args["publishableKey"]), Authorization: `Bearer ${String(args["authToken"])}`, "Content-Type": "application/json" },
            body: "{}",
          });
        }
        return null;
      default:
        return null;
    }
  }

  private scan(root: string, includeSubfolders: boolean) {
    const included: ScannedFile[] = [];
    const includedCountByExtension: Record<string, number> = {};
    const excludedCountByExtension: Record<string, number> = {};
    let subdirectoryCount = 0;
    let totalExcluded = 0;
    const take = (path: string) => {
      const extension = extname(path).slice(1).toLowerCase();
      if (INCLUDED.has(extension)) {
        included.push({ name: basename(path), path, extension, size: statSync(path).size, hasSidecar: this.sidecarPaths.has(path) });
        includedCountByExtension[extension] = (includedCountByExtension[extension] ?? 0) + 1;
      } else {
        excludedCountByExtension[extension] = (excludedCountByExtension[extension] ?? 0) + 1;
        totalExcluded += 1;
      }
    };
    const walk = (folder: string) => {
      for (const name of readdirSync(folder).sort()) {
        const path = join(folder, name);
        if (statSync(path).isDirectory()) {
          subdirectoryCount += 1;
          if (includeSubfolders) walk(path);
        } else take(path);
      }
    };
    if (statSync(root).isDirectory()) walk(root);
    else take(root);
    return {
      operationId: randomUUID(),
      includedFiles: included,
      analysis: {
        includedCountByExtension,
        excludedCountByExtension,
        symlinkCount: 0,
        subdirectoryCount,
        totalIncluded: included.length,
        totalExcluded,
      },
    };
  }

  private async findByContent(paths: readonly string[]): Promise<Record<string, string>> {
    const hashes = new Map(paths.map((path) => [path, contentHash(path)]));
    const { data, error } = await this.options.client.rpc("find_blake3_duplicates_batch", {
      p_org_id: this.options.orgId,
      p_blake3_hashes: [...new Set(hashes.values())],
    });
    if (error) return {};
    const byHash = new Map<string, string>();
    for (const row of data as Array<{ blake3: string; file_id: string }>) if (!byHash.has(row.blake3)) byHash.set(row.blake3, row.file_id);
    const matches: Record<string, string> = {};
    for (const [path, hash] of hashes) {
      const fileId = byHash.get(hash);
      if (fileId !== undefined) matches[path] = fileId;
    }
    return matches;
  }

  private async upload(paths: readonly string[], cancelKey: string | undefined): Promise<UploadResult> {
    await this.uploadGate?.opened;
    const result: UploadResult = { operationId: randomUUID(), uploaded: [], failed: [] };
    for (const path of paths) {
      if (cancelKey !== undefined && this.cancelledKeys.has(cancelKey)) {
        result.failed.push({ localPath: path, error: "Cancelled" });
        continue;
      }
      const hash = contentHash(path);
      const { data: held } = await this.options.client
        .from("files")
        .select("id, original_filename")
        .eq("org_id", this.options.orgId)
        .eq("blake3", hash)
        .limit(1);
      const earlier = (held ?? [])[0] as { id: string; original_filename: string } | undefined;
      if (earlier !== undefined) {
        result.uploaded.push({ localPath: path, fileId: earlier.id, hasSidecar: this.sidecarPaths.has(path), isDuplicate: true, canonicalFilename: earlier.original_filename });
        continue;
      }
      const { data, error } = await this.options.client
        .from("files")
        .insert({
          org_id: this.options.orgId,
          source_path: path,
          original_filename: basename(path),
          content_type: extname(path) === ".md" ? "text/markdown" : "application/pdf",
          blake3: hash,
        })
        .select("id")
        .single();
      if (error) {
        result.failed.push({ localPath: path, error: error.message });
        continue;
      }
      const hasSidecar = this.sidecarPaths.has(path);
      result.uploaded.push({
        localPath: path,
        fileId: (data as { id: string }).id,
        hasSidecar,
        ...(hasSidecar ? { sidecarClassification: "tax_form", sidecarSchemaVersion: "v1" } : {}),
        isDuplicate: false,
        canonicalFilename: basename(path),
      });
    }
    return result;
  }

  private async fetchSidecars(fileIds: readonly string[]): Promise<SidecarWriteResult> {
    const result: SidecarWriteResult = { operationId: randomUUID(), written: [], available: [], skipped: [], failed: [] };
    for (const fileId of fileIds) {
      const { data } = await this.options.client.from("files").select("id, parsed_md").eq("id", fileId).maybeSingle();
      const row = data as { parsed_md: string | null } | null;
      if (row === null || row.parsed_md === null) result.skipped.push(fileId);
      else if (this.retention === null || this.retention === "never") result.available.push(fileId);
      else result.written.push(fileId);
    }
    return result;
  }

  private async rehydrate(fileId: string, localPath: string): Promise<null> {
    if (!this.sidecarPaths.has(localPath)) throw { StorageNotFound: "Sidecar markdown not found in store" };
    const { error } = await this.options.client.rpc("rehydrate_file", {
      p_file_id: fileId,
      p_org_id: this.options.orgId,
      p_classification: "tax_form",
      p_confidence: 1,
      p_reasoning: "From the local sidecar store.",
      p_parsed_md: `# ${basename(localPath)}`,
      p_parsed_json: {},
      p_metadata: {},
    });
    if (error) throw { Database: error.message };
    return null;
  }

  private async ingest(fileId: string, localPath: string): Promise<null> {
    const { error } = await this.options.client
      .from("files")
      .update({ parsed_md: readFileSync(localPath, "utf8"), classification: "markdown", confidence: 1 })
      .eq("id", fileId);
    if (error) throw { Database: error.message };
    return null;
  }
}
