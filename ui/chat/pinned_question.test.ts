import { describe, expect, it } from "vitest";

import { pinnedQuestion, scrollAfterHeaderChange } from "./MessageList";

// Questions one line high (35 pixels), at these tops relative to the list's visible top, an answer between each two.
const at = (...tops: number[]) => tops.map((top, i) => ({ id: `msg-${i * 2}`, top, height: 35 }));

describe("pinned question", () => {
  it.each([
    ["no question", [], { id: null, opacity: 1 }],
    ["none scrolled up yet: no header, the first is in view", at(20, 900), { id: null, opacity: 1 }],
    ["the first partly above: still in view, no header", at(-30, 900), { id: null, opacity: 1 }],
    ["the first wholly above: it is pinned", at(-35, 900), { id: "msg-0", opacity: 1 }],
    ["the latest of those wholly above", at(-2000, -400, 700), { id: "msg-2", opacity: 1 }],
    ["the next one partly above: the one before still holds, faded out", at(-2000, -10, 700), { id: "msg-0", opacity: 0 }],
    // A failed answer left no bubble: the second question stands right under the first.
    ["two questions close together, both above", at(-90, -40, 300), { id: "msg-2", opacity: 1 }],
    ["a question not laid out has not scrolled anywhere", [{ id: "msg-0", top: 0, height: 0 }], { id: null, opacity: 1 }],
  ] as const)("%s", (_case, tops, expected) => {
    expect(pinnedQuestion(tops)).toEqual(expected);
  });

  it("fades in proportion to the next question's remaining distance to the top", () => {
    expect(pinnedQuestion(at(-300, 400))).toEqual({ id: "msg-0", opacity: 1 });
    expect(pinnedQuestion(at(-300, 100))).toEqual({ id: "msg-0", opacity: 1 });
    expect(pinnedQuestion(at(-300, 50))).toEqual({ id: "msg-0", opacity: 0.5 });
    expect(pinnedQuestion(at(-300, 1)).opacity).toBeCloseTo(0.01);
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
