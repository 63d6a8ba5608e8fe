import { describe, expect, it } from "vitest";

import { createRefreshThrottle } from "./refresh_throttle";

describe("createRefreshThrottle", () => {
  it("lets ten focus events within five seconds cause one refresh", () => {
    let clock = 1_000;
    const throttle = createRefreshThrottle(() => clock);
    const taken = Array.from({ length: 10 }, () => {
      const ok = throttle.take();
      clock += 499;
      return ok;
    });
    expect(taken.filter(Boolean)).toHaveLength(1);
  });

  it("lets the next refresh through five seconds after the previous one", () => {
    let clock = 0;
    const throttle = createRefreshThrottle(() => clock);
    expect(throttle.take()).toBe(true);
    clock = 4_999;
    expect(throttle.take()).toBe(false);
    clock = 5_000;
    expect(throttle.take()).toBe(true);
  });
});
