import { describe, expect, it } from "vitest";

import { pinnedQuestion } from "./MessageList";

const at = (...tops: number[]) => tops.map((top, i) => ({ id: `msg-${i * 2}`, top }));

describe("pinned question", () => {
  it.each([
    ["no question", [], null, { id: null, opacity: 1 }],
    ["none scrolled up yet: the first", at(300, 900), null, { id: "msg-0", opacity: 1 }],
    ["the latest within 100 pixels of the top", at(-400, 80, 700), null, { id: "msg-2", opacity: 1 }],
    ["the pinned one holds until 120 pixels", at(-400, 110, 700), "msg-2", { id: "msg-2", opacity: 1 }],
    ["another one only within 100, fading meanwhile", at(-400, 110, 700), "msg-0", { id: "msg-0", opacity: 0.1 }],
    ["the next one taking over at 100 pixels", at(-400, 100), "msg-0", { id: "msg-2", opacity: 1 }],
  ] as const)("%s", (_case, tops, current, expected) => {
    expect(pinnedQuestion(tops, current)).toEqual(expected);
  });

  it("cross-fades in proportion to the next question's remaining distance", () => {
    expect(pinnedQuestion(at(-300, 400), "msg-0")).toEqual({ id: "msg-0", opacity: 1 });
    expect(pinnedQuestion(at(-300, 200), "msg-0")).toEqual({ id: "msg-0", opacity: 1 });
    expect(pinnedQuestion(at(-300, 150), "msg-0")).toEqual({ id: "msg-0", opacity: 0.5 });
    expect(pinnedQuestion(at(-300, 101), "msg-0").opacity).toBeCloseTo(0.01);
  });
});
