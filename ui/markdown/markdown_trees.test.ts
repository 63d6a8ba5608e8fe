import { describe, expect, it } from "vitest";

import { BlockTrees, joinedTree, wholeMarkdownTree } from "./markdown_tree";
import { treeMessages, type TreeQuestion } from "./markdown_tree_pieces";
import { createMarkdownTreeSource, createTreeSourceOnThisThread, MARKDOWN_WORKER_TIMEOUT_MS, type MarkdownTreeAnswer } from "./markdown_trees";

/** A worker standing in for the browser's: it keeps its questions until the test answers them. */
function handWorkers(pieceChars?: number) {
  type Started = { asked: TreeQuestion[]; ended: boolean; trees: BlockTrees; sent: unknown[]; answer: (data: unknown) => void; fail: () => void };
  const started: Started[] = [];
  const startWorker = (onAnswer: (data: unknown) => void, onFailure: () => void) => {
    const worker: Started = { asked: [], ended: false, trees: new BlockTrees(), sent: [], answer: onAnswer, fail: onFailure };
    started.push(worker);
    return { post: (message: TreeQuestion) => worker.asked.push(message), terminate: () => (worker.ended = true) };
  };
  const last = () => started[started.length - 1]!;
  /** Answers the last question as the real worker does, in its pieces. */
  const answerLast = () => {
    const worker = last();
    for (const message of treeMessages(worker.asked[worker.asked.length - 1]!, worker.trees, pieceChars)) {
      worker.sent.push(message);
      worker.answer(message);
    }
  };
  return { started, startWorker, last, answerLast };
}

function handTimers() {
  const pending: { run: () => void; ms: number; cancelled: boolean }[] = [];
  return {
    pending,
    setTimer: (run: () => void, ms: number) => {
      const timer = { run, ms, cancelled: false };
      pending.push(timer);
      return () => (timer.cancelled = true);
    },
    fire: () => pending.filter((t) => !t.cancelled).forEach((t) => ((t.cancelled = true), t.run())),
  };
}

const firstTag = (answer: MarkdownTreeAnswer | undefined) => {
  const node = answer?.blocks[0]?.children.find((child) => child.type === "element");
  return node?.type === "element" ? node.tagName : null;
};

describe("the Markdown trees of the window", () => {
  it("come from the worker one question at a time, and are kept for the next view", () => {
    const workers = handWorkers();
    const timers = handTimers();
    const source = createMarkdownTreeSource({ startWorker: workers.startWorker, setTimer: timers.setTimer });
    const answers: [string, string | null][] = [];
    expect(source.known("# One")).toBeUndefined();
    source.request("# One", (a) => answers.push(["one", firstTag(a)]));
    source.request("- two", (a) => answers.push(["two", firstTag(a)]));
    source.request("# One", (a) => answers.push(["one again", firstTag(a)]));
    expect(workers.last().asked.map((q) => q.text)).toEqual(["# One"]);
    expect(timers.pending.map((t) => t.ms)).toEqual([MARKDOWN_WORKER_TIMEOUT_MS]);
    workers.answerLast();
    expect(workers.last().asked.map((q) => q.text)).toEqual(["# One", "- two"]);
    workers.answerLast();
    expect(answers).toEqual([
      ["one", "h1"],
      ["one again", "h1"],
      ["two", "ul"],
    ]);
    expect(firstTag(source.known("# One"))).toBe("h1");
    expect(workers.started).toHaveLength(1);
    expect(timers.pending.every((t) => t.cancelled)).toBe(true);
  });

  it("leave a text the worker does not finish in time as plain text, and a fresh worker takes the next", () => {
    const workers = handWorkers();
    const timers = handTimers();
    const source = createMarkdownTreeSource({ startWorker: workers.startWorker, setTimer: timers.setTimer });
    const answers: (string | null)[] = [];
    source.request("a*".repeat(5000), (a) => answers.push(firstTag(a)));
    source.request("# Next", (a) => answers.push(firstTag(a)));
    expect(answers).toEqual([]);
    timers.fire();
    expect(answers).toEqual([null]);
    expect(workers.started.map((w) => w.ended)).toEqual([true, false]);
    expect(workers.last().asked.map((q) => q.text)).toEqual(["# Next"]);
    // A late answer of the ended worker is not taken for the next text's.
    workers.started[0]!.answer({ id: workers.started[0]!.asked[0]!.id, pieces: [{ key: 1, line: 1, offset: 0, chars: 6, children: wholeMarkdownTree("# Late").children }], done: true });
    expect(answers).toEqual([null]);
    workers.answerLast();
    expect(answers).toEqual([null, "h1"]);
    expect(source.known("a*".repeat(5000))).toBeNull();
  });

  it.each([
    ["fails", (w: ReturnType<typeof handWorkers>) => w.last().fail()],
    ["could not build the tree", (w: ReturnType<typeof handWorkers>) => w.last().answer({ id: w.last().asked[0]!.id, pieces: [], done: true, failed: true })],
    ["answers with something else", (w: ReturnType<typeof handWorkers>) => w.last().answer({ id: w.last().asked[0]!.id, tree: "<h1>" })],
    ["answers with a piece of something else", (w: ReturnType<typeof handWorkers>) => w.last().answer({ id: w.last().asked[0]!.id, pieces: ["<h1>"], done: true })],
    ["leaves out a block the window does not hold", (w: ReturnType<typeof handWorkers>) => w.last().answer({ id: w.last().asked[0]!.id, pieces: [{ key: 7, line: 1, offset: 0, chars: 7 }], done: true })],
    ["marks a block plain with something else", (w: ReturnType<typeof handWorkers>) => w.last().answer({ id: w.last().asked[0]!.id, pieces: [{ key: 7, line: 1, offset: 0, chars: 7, children: [], plain: "yes" }], done: true })],
  ])("leave the text plain when the worker %s", (_name, misbehave) => {
    const workers = handWorkers();
    const timers = handTimers();
    const source = createMarkdownTreeSource({ startWorker: workers.startWorker, setTimer: timers.setTimer });
    const answers: MarkdownTreeAnswer[] = [];
    source.request("# Title", (a) => answers.push(a));
    misbehave(workers);
    expect(answers).toEqual([null]);
    expect(timers.pending.every((t) => t.cancelled)).toBe(true);
  });

  it("skip a question given up before it began", () => {
    const workers = handWorkers();
    const source = createMarkdownTreeSource({ startWorker: workers.startWorker, setTimer: handTimers().setTimer });
    const answers: string[] = [];
    source.request("# First", () => answers.push("first"));
    const given = source.request("# Given up", () => answers.push("given up"));
    source.request("# Last", () => answers.push("last"));
    given.cancel();
    workers.answerLast();
    workers.answerLast();
    expect(workers.last().asked.map((q) => q.text)).toEqual(["# First", "# Last"]);
    expect(answers).toEqual(["first", "last"]);
  });

  it("are built on this thread where no worker can start", () => {
    const source = createMarkdownTreeSource({ startWorker: () => null, setTimer: handTimers().setTimer });
    const answers: (string | null)[] = [];
    source.request("> quote", (a) => answers.push(firstTag(a)));
    expect(answers).toEqual(["blockquote"]);
    expect(firstTag(source.known("1. one"))).toBe("ol");
    expect(firstTag(createTreeSourceOnThisThread().known("| a |\n|---|\n| b |"))).toBe("table");
  });

  it.each([
    ["one piece", 100_000],
    ["a piece a block", 1],
    ["pieces of a few blocks", 40],
  ])("take a text's tree sent in %s, and are sent only the blocks they do not hold", (_name, pieceChars) => {
    const workers = handWorkers(pieceChars);
    const source = createMarkdownTreeSource({ startWorker: workers.startWorker, setTimer: handTimers().setTimer });
    const reply = Array.from({ length: 12 }, (_, i) => `## Part ${i}\n\nText *${i}* of the reply.`).join("\n\n");
    const grown = `${reply}\n\n${"`"}code${"`"} at the end`;
    const answers: MarkdownTreeAnswer[] = [];
    for (const text of [reply, grown]) {
      source.request(text, (a) => answers.push(a));
      workers.answerLast();
    }
    expect(answers.map((a) => joinedTree(a!))).toEqual([wholeMarkdownTree(reply), wholeMarkdownTree(grown)]);
    // The second answer carried the tree of its new block only.
    const sentTrees = (message: unknown) => (message as { pieces: { children?: unknown }[] }).pieces.filter((p) => p.children).length;
    const [first, second] = [0, 1].map((i) => workers.last().sent.filter((m) => (m as { id: number }).id === workers.last().asked[i]!.id));
    expect(first!.map(sentTrees).reduce((a, b) => a + b)).toBe(24);
    expect(second!.map(sentTrees).reduce((a, b) => a + b)).toBe(1);
    // Each message but the last ends at the piece that brought its text to the size of a piece.
    const sentChars = (pieces: { chars: number; children?: unknown }[]) => pieces.filter((p) => p.children).reduce((sum, p) => sum + p.chars, 0);
    for (const message of first!.slice(0, -1)) {
      const pieces = (message as { pieces: { chars: number; children?: unknown }[] }).pieces;
      expect(sentChars(pieces)).toBeGreaterThanOrEqual(pieceChars);
      expect(sentChars(pieces.slice(0, -1))).toBeLessThan(pieceChars);
    }
    expect(first!.length).toBe(pieceChars === 1 ? 25 : pieceChars === 40 ? 9 : 1);
    expect(workers.last().asked[1]!.held).toHaveLength(24);
  });

  it("take a block the worker leaves plain, sent or held, among the blocks it parsed", () => {
    const workers = handWorkers();
    const source = createMarkdownTreeSource({ startWorker: workers.startWorker, setTimer: handTimers().setTimer });
    const long = "`a` ".repeat(4000).trimEnd();
    const answers: MarkdownTreeAnswer[] = [];
    for (const text of [`# One\n\n${long}`, `# One\n\n${long}\n\nTwo`]) {
      source.request(text, (a) => answers.push(a));
      workers.answerLast();
    }
    expect(answers.map((a) => a!.blocks.map((b) => b.plain ?? false))).toEqual([
      [false, true],
      [false, true, false],
    ]);
    expect(answers[1]!.blocks[1]).toMatchObject({ offset: 7, chars: long.length, children: [] });
    expect(workers.last().asked[1]!.held).toHaveLength(2);
  });

  it("ask a fresh worker with no blocks held", () => {
    const workers = handWorkers();
    const timers = handTimers();
    const source = createMarkdownTreeSource({ startWorker: workers.startWorker, setTimer: timers.setTimer });
    source.request("# One\n\ntwo", () => undefined);
    workers.answerLast();
    source.request("# Slow", () => undefined);
    timers.fire();
    const answers: MarkdownTreeAnswer[] = [];
    source.request("# One\n\ntwo\n\nthree", (a) => answers.push(a));
    expect(workers.started).toHaveLength(2);
    expect(workers.last().asked[0]!.held).toEqual([]);
    workers.answerLast();
    expect(joinedTree(answers[0]!)).toEqual(wholeMarkdownTree("# One\n\ntwo\n\nthree"));
  });

  it("keep only the most recent answers", () => {
    const workers = handWorkers();
    const source = createMarkdownTreeSource({ startWorker: workers.startWorker, setTimer: handTimers().setTimer, keep: 2 });
    for (const text of ["# a", "# b", "# c"]) {
      source.request(text, () => undefined);
      workers.answerLast();
    }
    expect(["# a", "# b", "# c"].map((text) => source.known(text) !== undefined)).toEqual([false, true, true]);
  });

  it("keep no more text than their bound, and always the latest answer", () => {
    const workers = handWorkers();
    const source = createMarkdownTreeSource({ startWorker: workers.startWorker, setTimer: handTimers().setTimer, keepChars: 250 });
    const texts = ["a".repeat(100), "b".repeat(100), "c".repeat(100), "d".repeat(400)];
    const keptAfterEach = texts.map((text) => {
      source.request(text, () => undefined);
      workers.answerLast();
      return texts.filter((t) => source.known(t) !== undefined).map((t) => t[0]);
    });
    expect(keptAfterEach).toEqual([["a"], ["a", "b"], ["b", "c"], ["d"]]);
  });
});
