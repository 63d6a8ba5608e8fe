import { describe, expect, it } from "vitest";

import { pinnedCover, pinnedQuestion } from "./MessageList";

// Questions one line high (35 pixels), at these tops in the list, an answer between each two.
const at = (...tops: number[]) => tops.map((top, i) => ({ id: `msg-${i * 2}`, top, height: 35 }));

describe("pinned question", () => {
  it.each([
    ["no question", [], null, { id: null, opacity: 1 }],
    ["none scrolled up yet: the first", at(300, 900), null, { id: "msg-0", opacity: 1 }],
    ["the latest within 100 pixels of the top", at(-400, 80, 700), null, { id: "msg-2", opacity: 1 }],
    ["the pinned one holds until 120 pixels", at(-400, 110, 700), "msg-2", { id: "msg-2", opacity: 1 }],
    ["another one only within 100, fading meanwhile", at(-400, 110, 700), "msg-0", { id: "msg-0", opacity: 0.1 }],
    ["the next one taking over at 100 pixels", at(-400, 100), "msg-0", { id: "msg-2", opacity: 1 }],
    // A failed answer left no bubble: the second question stands right under the first before any scroll.
    ["unscrolled, the next within 100 pixels: the first, whole, over its own place", at(20, 67, 152), null, { id: "msg-0", opacity: 1 }],
    ["unscrolled, even with the next one pinned a moment ago", at(20, 67, 152), "msg-2", { id: "msg-0", opacity: 1 }],
    ["the first partly above: it stays while in view, fading as it leaves", at(-5, 42, 127), null, { id: "msg-0", opacity: 30 / 35 }],
    ["the one before gone: the next takes over, the one after waits for it", at(-40, 7, 92), "msg-0", { id: "msg-2", opacity: 1 }],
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

describe("the pinned question's cover in the list", () => {
  // The header lies at 12 to 56 pixels from the list's top: two lines and the padding.
  const header = { bottom: 56, height: 44 };
  it.each([
    ["a short question the header shows whole", { top: 40, height: 44 }, header, "whole"],
    ["one a pixel of rounding taller", { top: -20, height: 45 }, header, "whole"],
    ["a long one scrolled past: down to the header's edge, the rest in view", { top: -3000, height: 3200 }, header, 3056],
    ["a long one still low: the two lines the header shows", { top: 80, height: 600 }, header, 44],
    ["a long one whose end is under the header", { top: -3000, height: 3040 }, header, "whole"],
    ["a fraction of a pixel rounds towards hiding", { top: -100.4, height: 900 }, header, 157],
    ["before the header is drawn with it", { top: -3000, height: 3200 }, null, "whole"],
  ] as const)("%s", (_case, question, box, expected) => {
    expect(pinnedCover(question, box)).toBe(expected);
  });
});
