import { describe, expect, it } from "vitest";

import { pinnedCover, pinnedQuestion, scrollAfterHeaderChange } from "./MessageList";

// Questions one line high (35 pixels), at these tops relative to the list's visible top, an answer between each two.
const at = (...tops: number[]) => tops.map((top, i) => ({ id: `msg-${i * 2}`, top, height: 35 }));

describe("pinned question", () => {
  it.each([
    ["no question", [], null, { id: null, opacity: 1 }],
    ["none scrolled up yet: the first, while it is in view", at(300, 900), null, { id: "msg-0", opacity: 1 }],
    ["a short transcript, nothing scrolled: the first", at(20, 900), null, { id: "msg-0", opacity: 1 }],
    ["the first within 100 pixels of the top", at(100, 900), null, { id: "msg-0", opacity: 1 }],
    ["the latest within 100 pixels of the top", at(-400, 80, 700), null, { id: "msg-2", opacity: 1 }],
    ["the latest of several scrolled out above", at(-2000, -400, 700), null, { id: "msg-2", opacity: 1 }],
    ["the pinned one holds until 120 pixels", at(-400, 110, 700), "msg-2", { id: "msg-2", opacity: 1 }],
    ["and gives way beyond them", at(-400, 121, 700), "msg-2", { id: "msg-0", opacity: 0.21 }],
    ["another one only within 100, fading meanwhile", at(-400, 110, 700), "msg-0", { id: "msg-0", opacity: 0.1 }],
    ["the next one taking over at 100 pixels", at(-400, 100), "msg-0", { id: "msg-2", opacity: 1 }],
    // A failed answer left no bubble: the second question stands right under the first before any scroll.
    ["unscrolled, the next within 100 pixels: the next", at(20, 67, 152), null, { id: "msg-2", opacity: 0.52 }],
    ["a question not laid out has not scrolled anywhere", [{ id: "msg-0", top: 0, height: 0 }, { id: "msg-2", top: 0, height: 0 }], null, { id: "msg-0", opacity: 0 }],
  ] as const)("%s", (_case, tops, current, expected) => {
    const shown = pinnedQuestion(tops, current);
    expect(shown.id).toBe(expected.id);
    expect(shown.opacity).toBeCloseTo(expected.opacity);
  });

  it("fades in proportion to the next question's remaining distance to the pin line", () => {
    expect(pinnedQuestion(at(-300, 400), "msg-0")).toEqual({ id: "msg-0", opacity: 1 });
    expect(pinnedQuestion(at(-300, 200), "msg-0")).toEqual({ id: "msg-0", opacity: 1 });
    expect(pinnedQuestion(at(-300, 150), "msg-0")).toEqual({ id: "msg-0", opacity: 0.5 });
    expect(pinnedQuestion(at(-300, 101), "msg-0").opacity).toBeCloseTo(0.01);
    // The first, still in its place, fades just the same as the second nears.
    expect(pinnedQuestion(at(30, 180), null)).toEqual({ id: "msg-0", opacity: 0.8 });
  });
});

describe("how much of the pinned question the list hides", () => {
  // The header shows two lines and their padding: 44 pixels.
  it.each([
    ["a short question the header shows whole", 44, 44, "whole"],
    ["one a pixel of rounding taller", 45, 44, "whole"],
    ["a long one: the lines the header shows, the rest in view", 3200, 44, 44],
    ["a fraction of a pixel rounds towards hiding", 900, 43.2, 44],
    ["before the header is drawn with it", 3200, null, "whole"],
    ["a header not laid out", 3200, 0, "whole"],
  ] as const)("%s", (_case, question, shown, expected) => {
    expect(pinnedCover(question, shown)).toBe(expected);
  });
});

describe("the list's scroll when the header above it comes or goes", () => {
  const list = { scrollTop: 900, scrollHeight: 5000 };
  it.each([
    ["the header appears: the list scrolls by its height, the rows stay in place", 0, 62, false, 962],
    ["the header goes: back by as much", 62, 0, false, 838],
    ["a list kept at its end stays there", 0, 62, true, 5000],
  ] as const)("%s", (_case, before, now, atEnd, expected) => {
    expect(scrollAfterHeaderChange(list, before, now, atEnd)).toBe(expected);
  });

  it("does not scroll above the start", () => {
    expect(scrollAfterHeaderChange({ scrollTop: 20, scrollHeight: 5000 }, 62, 0, false)).toBe(0);
  });
});
