// Focus and visibility refreshes of the organisation list come at most once per interval.

export const FOCUS_REFRESH_INTERVAL_MS = 5_000;

export function createRefreshThrottle(now: () => number = Date.now, intervalMs = FOCUS_REFRESH_INTERVAL_MS) {
  let last: number | undefined;
  return {
    /** True when a refresh may run now; it then counts as the previous refresh. */
    take(): boolean {
      const t = now();
      if (last !== undefined && t - last < intervalMs) return false;
      last = t;
      return true;
    },
  };
}
