// The file bank's native commands: scans, uploads and their cancelling, content matches, sidecars and
// rehydration, each with the backend keys of the signed-in user, and the trigger of the backend's jobs.

import {
  cancelFileBankUpload,
  fetchAndWriteSidecars,
  findExistingFilesByContent,
  grantTokenField,
  ingestSimpleTextFile,
  invokeOrchestrator,
  rehydrateFileFromSidecar,
  scanDirectoryForFileBank,
  uploadFilesToStorage,
  type BackendAccess,
} from "../bridge";
import { backendAccess } from "../core/backend/backend_access";
import type { FileBankPlatform, FileBankPlatformSettings } from "./platform_types";
import { isScanAnalysis } from "./scan_analysis";

export const NO_SESSION_TOKEN = "No valid session token available";
export const INVALID_SCAN_ANALYSIS = "[file-bank] scan_directory_for_file_bank returned invalid analysis payload";

export type NativeFileBankCalls = Required<
  Pick<
    FileBankPlatform,
    | "scanDirectory"
    | "uploadFiles"
    | "cancelUpload"
    | "invokeJobOrchestrator"
    | "findExistingFilesByContent"
    | "fetchAndWriteSidecars"
    | "rehydrateFile"
    | "ingestSimpleTextFile"
  >
>;

function mapOf(record: Readonly<Record<string, string>>): Map<string, string> {
  return new Map(Object.entries(record));
}

export function nativeFileBankCalls(settings: Omit<FileBankPlatformSettings, "client" | "subscribeToJobStatus">): NativeFileBankCalls {
  const { orgId } = settings;
  const sources = {
    settings: { supabaseUrl: settings.supabaseUrl, supabasePublishableKey: settings.publishableKey },
    getToken: settings.getAuthToken,
  };

  async function access(): Promise<BackendAccess> {
    const keys = await backendAccess(orgId, sources);
    if (keys === null || keys.authToken === "") throw new Error(NO_SESSION_TOKEN);
    return keys;
  }

  async function invokeJobOrchestrator(): Promise<void> {
    try {
      const authToken = await settings.getAuthToken();
      if (!authToken) return;
      await invokeOrchestrator(settings.publishableKey, authToken);
    } catch (error) {
      console.warn("[file-bank] invokeOrchestrator failed", error);
    }
  }

  return {
    async scanDirectory(path, includeSubfolders = true, scope) {
      const result = await scanDirectoryForFileBank({ path, includeSubfolders, ...grantTokenField(scope) });
      if (!isScanAnalysis(result?.analysis)) throw new Error(INVALID_SCAN_ANALYSIS);
      return result;
    },

    async uploadFiles(files, cancelKey, scope) {
      const keys = await access();
      return uploadFilesToStorage({ files: files.map((file) => file.path), ...keys, ...grantTokenField(scope), cancelKey });
    },

    cancelUpload: (cancelKey) => cancelFileBankUpload(cancelKey),

    invokeJobOrchestrator,

    async findExistingFilesByContent(paths, scope) {
      if (paths.length === 0) return new Map();
      const keys = await access();
      const answer = await findExistingFilesByContent({ files: [...paths], ...keys, ...grantTokenField(scope) });
      return mapOf(answer.matches);
    },

    async fetchAndWriteSidecars(fileIds, { conversationId }) {
      const { supabaseUrl, publishableKey, authToken } = await access();
      return fetchAndWriteSidecars({
        fileIds: [...fileIds],
        orgId,
        ...grantTokenField(conversationId),
        supabaseUrl,
        publishableKey,
        authToken,
      });
    },

    async rehydrateFile(fileId, localPath, scope) {
      const keys = await access();
      await rehydrateFileFromSidecar({ fileId, localPath, ...grantTokenField(scope), ...keys });
    },

    async ingestSimpleTextFile(fileId, localPath, scope) {
      const keys = await access();
      await ingestSimpleTextFile({ fileId, localPath, ...grantTokenField(scope), ...keys });
    },
  };
}
