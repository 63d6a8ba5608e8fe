// What the flows of one file bank share: its service, manager, grant scope, state and sidecar fetcher, and
// the steps they all take with them — holding the grant, linking files to the conversation and unlinking
// them, following processing, and asking whether a file still processes in the bank.

import type { ProcessingManager } from "./background_manager";
import { linkFiles } from "./batch_operations";
import { processingFileOf } from "./file_index";
import { holdingGrant } from "./guarded_platform";
import type { FileBankPlatform } from "./platform";
import type { SidecarFetcher } from "./sidecar_fetcher";
import type { FileBankAction, FileBankState } from "./state";

export interface FileBankFlowDeps {
  service: FileBankPlatform;
  manager: Pick<ProcessingManager, "getJob" | "registerJob" | "registerJobs" | "catchUpSidecarsForProcessing" | "retainGrant" | "finishFile">;
  /** The grant scope; none for a bank without a grant. */
  scope: string | undefined;
  dispatch(action: FileBankAction): void;
  getState(): FileBankState;
  /** The bank's own sidecar fetcher ("[file-bank]"). */
  fetcher: SidecarFetcher;
  newCancelKey?: () => string;
}

/** A file the backend holds, at its local path. */
export interface FileRef {
  path: string;
  fileId: string;
}

export interface FlowContext {
  readonly service: FileBankPlatform;
  readonly manager: FileBankFlowDeps["manager"];
  readonly scope: string | undefined;
  readonly fetcher: SidecarFetcher;
  readonly dispatch: FileBankFlowDeps["dispatch"];
  readonly getState: FileBankFlowDeps["getState"];
  /** Runs the work with the scope's grant retained. */
  holdingGrant<T>(work: () => Promise<T>): Promise<T>;
  /** Links the files to the conversation; a failure is logged, not thrown. */
  linkAll(fileIds: readonly string[]): Promise<void>;
  /** Unlinks the files from the conversation; a failure is logged with the text given. */
  unlink(fileIds: readonly string[], logText: string): Promise<void>;
  triggerOrchestrator(): void;
  /** Starts the backend's processing and has the manager follow the files and catch up their sidecars. */
  followProcessing(processing: readonly FileRef[]): void;
  /** Whether the file still processes in the bank: work on a file that left it meanwhile is not started. */
  stillProcessing(fileId: string): boolean;
}

export function createFlowContext(deps: FileBankFlowDeps): FlowContext {
  const { service, manager, scope, dispatch, getState, fetcher } = deps;

  const triggerOrchestrator = () => void service.invokeJobOrchestrator?.();

  return {
    service,
    manager,
    scope,
    fetcher,
    dispatch,
    getState,
    holdingGrant: (work) => holdingGrant(manager, scope, work),
    async linkAll(fileIds) {
      if (scope === undefined || fileIds.length === 0) return;
      try {
        await linkFiles(service, scope, fileIds);
      } catch (error) {
        console.warn("[file-bank] registerConversationFile failed:", error);
      }
    },
    async unlink(fileIds, logText) {
      if (scope === undefined || fileIds.length === 0 || service.unregisterConversationFiles === undefined) return;
      try {
        await service.unregisterConversationFiles(scope, fileIds);
      } catch (error) {
        console.warn(logText, error);
      }
    },
    triggerOrchestrator,
    followProcessing(processing) {
      if (processing.length === 0) return;
      triggerOrchestrator();
      manager.registerJobs(processing, scope);
      manager.catchUpSidecarsForProcessing(processing.map(({ fileId }) => fileId));
    },
    stillProcessing: (fileId) => processingFileOf(getState().entries, fileId) !== undefined,
  };
}
