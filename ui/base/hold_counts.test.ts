import { describe, expect, it } from "vitest";

import { createHoldCounts } from "./hold_counts";

describe("hold counts", () => {
  it("keeps a key held until its last hold is released, and a release counts once", () => {
    const holds = createHoldCounts();
    const first = holds.hold("a");
    const second = holds.hold("a");
    holds.hold("b");
    expect(holds.size()).toBe(2);

    expect(first()).toBe(true);
    expect(first()).toBe(false);
    expect(holds.isHeld("a")).toBe(true);
    expect(second()).toBe(true);
    expect(holds.isHeld("a")).toBe(false);
    expect(holds.size()).toBe(1);
    expect(holds.isHeld("b")).toBe(true);
  });
});
