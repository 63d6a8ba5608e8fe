// A file bank as a view holds it: its state, the flows that change it and the monitor of its processing.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { onceNextFrame } from "../core/ui/next_frame";
import type { ProcessingManager } from "./background_manager";
import { createFileBankFlows, type FileBankFlows } from "./file_bank_flows";
import type { FileBankPlatform } from "./platform";
import { createInitialFileBankState, fileBankReducer } from "./reducer";
import { createSidecarFetcher } from "./sidecar_fetcher";
import type { FileBankAction, FileBankState, StoredFileBank } from "./state";
import type { TimerSource } from "../base/timers";
import { useProcessingMonitor } from "./use_processing_monitor";

export interface UseFileBankResult extends Omit<FileBankFlows, "processScannedFiles"> {
  state: FileBankState;
  getLatestState(): FileBankState;
}

export interface UseFileBankOptions {
  timers?: TimerSource;
  /** Runs the work once at the next painted frame and answers its cancel; the window's frames by default. */
  nextFrame?: (work: () => void) => () => void;
}

export function useFileBank(
  service: FileBankPlatform,
  manager: ProcessingManager,
  scope: string | undefined,
  initialState?: StoredFileBank | FileBankState,
  options: UseFileBankOptions = {},
): UseFileBankResult {
  const latest = useRef<FileBankState>();
  latest.current ??= createInitialFileBankState(initialState);
  const [state, setState] = useState<FileBankState>(latest.current);

  // The flows read the latest state at once; the view takes it once per painted frame, however many
  // answers changed it meanwhile (a folder of thousands sends several changes per file).
  const shownSoon = useRef<(() => void) | undefined>();
  const nextFrame = useRef(options.nextFrame ?? onceNextFrame);
  const dispatch = useCallback((action: FileBankAction) => {
    const next = fileBankReducer(latest.current!, action);
    if (next === latest.current) return;
    latest.current = next;
    shownSoon.current ??= nextFrame.current(() => {
      shownSoon.current = undefined;
      setState(latest.current!);
    });
  }, []);
  const getLatestState = useCallback(() => latest.current!, []);

  const fetcher = useMemo(() => createSidecarFetcher(service, "[file-bank]", options.timers), [service, options.timers]);
  useEffect(() => () => fetcher.cancelAll(), [fetcher]);

  const flows: FileBankFlows = useMemo(
    () => createFileBankFlows({ service, manager, scope, dispatch, getState: getLatestState, fetcher }),
    [service, manager, scope, dispatch, getLatestState, fetcher],
  );

  useProcessingMonitor(service, manager, dispatch, state, options.timers);

  return {
    state,
    getLatestState,
    addPaths: flows.addPaths,
    confirmScan: flows.confirmScan,
    cancelScan: flows.cancelScan,
    toggleSubfolders: flows.toggleSubfolders,
    retryEntry: flows.retryEntry,
    removeEntry: flows.removeEntry,
    cancelOutstanding: flows.cancelOutstanding,
    updateFilePaths: flows.updateFilePaths,
  };
}
