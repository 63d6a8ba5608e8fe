import { describe, expect, it } from "vitest";

import { markdownTree } from "./markdown_tree";
import { createMarkdownTreeSource, createTreeSourceOnThisThread, MARKDOWN_WORKER_TIMEOUT_MS, type MarkdownTreeAnswer } from "./markdown_trees";

/** A worker standing in for the browser's: it keeps its questions until the test answers them. */
function handWorkers() {
  const started: { asked: { id: number; text: string }[]; ended: boolean; answer: (data: unknown) => void; fail: () => void }[] = [];
  const startWorker = (onAnswer: (data: unknown) => void, onFailure: () => void) => {
    const worker = { asked: [] as { id: number; text: string }[], ended: false, answer: onAnswer, fail: onFailure };
    started.push(worker);
    return { post: (message: { id: number; text: string }) => worker.asked.push(message), terminate: () => (worker.ended = true) };
  };
  const last = () => started[started.length - 1]!;
  const answerLast = () => {
    const question = last().asked[last().asked.length - 1]!;
    last().answer({ id: question.id, tree: markdownTree(question.text) });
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
  const node = answer?.children.find((child) => child.type === "element");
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
    workers.started[0]!.answer({ id: workers.started[0]!.asked[0]!.id, tree: markdownTree("# Late") });
    expect(answers).toEqual([null]);
    workers.answerLast();
    expect(answers).toEqual([null, "h1"]);
    expect(source.known("a*".repeat(5000))).toBeNull();
  });

  it.each([
    ["fails", (w: ReturnType<typeof handWorkers>) => w.last().fail()],
    ["answers with no tree", (w: ReturnType<typeof handWorkers>) => w.last().answer({ id: w.last().asked[0]!.id, tree: null })],
    ["answers with something else", (w: ReturnType<typeof handWorkers>) => w.last().answer({ id: w.last().asked[0]!.id, tree: "<h1>" })],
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
