// The processing monitor of one mounted file bank.

import { useEffect, useRef } from "react";

import type { ProcessingManager } from "./background_manager";
import type { FileBankPlatform } from "./platform";
import { createProcessingMonitor, type ProcessingMonitor } from "./processing_monitor";
import type { FileBankAction, FileBankState } from "./state";
import type { TimerSource } from "../base/timers";

export function useProcessingMonitor(
  service: FileBankPlatform,
  manager: ProcessingManager,
  dispatch: (action: FileBankAction) => void,
  state: FileBankState,
  timers?: TimerSource,
): void {
  const monitor = useRef<ProcessingMonitor>();
  const latest = useRef(state);
  latest.current = state;

  useEffect(() => {
    const created = createProcessingMonitor({ service, manager, dispatch, ...(timers !== undefined ? { timers } : {}) });
    monitor.current = created;
    created.update(latest.current);
    return () => {
      created.dispose();
      if (monitor.current === created) monitor.current = undefined;
    };
  }, [service, manager, dispatch, timers]);

  useEffect(() => {
    monitor.current?.update(state);
  }, [state]);
}
