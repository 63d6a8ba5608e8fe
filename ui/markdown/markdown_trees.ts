// Where the views get their Markdown trees. In the window a worker builds them, one text at a time, so
// that no text, however the bounds judged it, holds the window's thread; a text the worker fails on or
// does not finish within the time limit stays plain text, and the worker is ended and started afresh
// for the next. The worker sends a tree in pieces and leaves out the blocks the window already holds,
// which are kept here by key. Where no worker can start (the page's tests in Node) the tree is built on
// this thread, where the bounds still hold. Recent trees are kept, so a view drawn again has its tree
// at once.

import type { RootContent } from "hast";

import { BlockTrees, markdownTree, type MarkdownBlockTree, type MarkdownTree } from "./markdown_tree";
import type { TreeQuestion } from "./markdown_tree_pieces";

/** A tree, or null for a text that stays plain. */
export type MarkdownTreeAnswer = MarkdownTree | null;

export interface MarkdownTreeSource {
  /** The answer when it is known now; undefined when it has to be waited for. */
  known(text: string): MarkdownTreeAnswer | undefined;
  /** Asks for the answer; `cancel` gives up a question not yet begun. */
  request(text: string, onAnswer: (answer: MarkdownTreeAnswer) => void): { cancel: () => void };
}

/** What the source needs of a worker: questions out, answers or a failure back, and an end. */
export interface TreeWorker {
  post(message: TreeQuestion): void;
  terminate(): void;
}

export type StartTreeWorker = (onAnswer: (data: unknown) => void, onFailure: () => void) => TreeWorker | null;

export interface TreeSourceOptions {
  startWorker?: StartTreeWorker;
  timeoutMs?: number;
  /** Calls `run` after `ms` unless the returned function is called first. */
  setTimer?: (run: () => void, ms: number) => () => void;
  /** How many answers are kept, and how much text among them. */
  keep?: number;
  keepChars?: number;
  /** How many of the worker's block trees are kept, and how much text among them. */
  keepBlocks?: number;
  keepBlockChars?: number;
}

export const MARKDOWN_WORKER_TIMEOUT_MS = 10_000;
const KEPT_ANSWERS = 64;
const KEPT_CHARS = 1_000_000;
const KEPT_BLOCKS = 2_000;
const KEPT_BLOCK_CHARS = 400_000;

const realTimer = (run: () => void, ms: number) => {
  const id = setTimeout(run, ms);
  return () => clearTimeout(id);
};

function startBrowserWorker(onAnswer: (data: unknown) => void, onFailure: () => void): TreeWorker | null {
  if (typeof Worker === "undefined") return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL("./markdown_tree_worker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
  worker.onmessage = (event: MessageEvent<unknown>) => onAnswer(event.data);
  worker.onerror = () => onFailure();
  worker.onmessageerror = () => onFailure();
  return { post: (message) => worker.postMessage(message), terminate: () => worker.terminate() };
}

/**
 * Answers kept by text, the least recently used given up first, at most `limit` of them and, since a
 * tree grows with its text (a note typed into the preview leaves one per pause), at most `chars` of
 * text among them; the latest answer is always kept.
 */
class KeptAnswers {
  private readonly answers = new Map<string, MarkdownTreeAnswer>();
  private keptChars = 0;
  constructor(
    private readonly limit: number,
    private readonly chars: number,
  ) {}

  get(text: string): MarkdownTreeAnswer | undefined {
    const answer = this.answers.get(text);
    if (answer === undefined) return undefined;
    this.answers.delete(text);
    this.answers.set(text, answer);
    return answer;
  }

  set(text: string, answer: MarkdownTreeAnswer) {
    if (this.answers.delete(text)) this.keptChars -= text.length;
    this.answers.set(text, answer);
    this.keptChars += text.length;
    while (this.answers.size > 1 && (this.answers.size > this.limit || this.keptChars > this.chars)) {
      const oldest = this.answers.keys().next().value!;
      this.answers.delete(oldest);
      this.keptChars -= oldest.length;
    }
  }
}

/** The worker's block trees that the window holds, by key, the least recently sent given up first. */
class HeldBlocks {
  private readonly blocks = new Map<number, { chars: number; children: RootContent[] }>();
  private heldChars = 0;
  constructor(
    private readonly limit: number,
    private readonly chars: number,
  ) {}

  keys(): number[] {
    return [...this.blocks.keys()];
  }

  snapshot(): Map<number, RootContent[]> {
    return new Map([...this.blocks].map(([key, block]) => [key, block.children]));
  }

  add(key: number, chars: number, children: RootContent[]) {
    const before = this.blocks.get(key);
    if (before !== undefined) this.heldChars -= before.chars;
    this.blocks.delete(key);
    this.blocks.set(key, { chars, children });
    this.heldChars += chars;
    while (this.blocks.size > 1 && (this.blocks.size > this.limit || this.heldChars > this.chars)) {
      const [oldest, block] = this.blocks.entries().next().value!;
      this.blocks.delete(oldest);
      this.heldChars -= block.chars;
    }
  }

  clear() {
    this.blocks.clear();
    this.heldChars = 0;
  }
}

function treeOnThisThread(text: string, trees?: BlockTrees): MarkdownTreeAnswer {
  try {
    return trees ? trees.tree(text) : markdownTree(text);
  } catch (error) {
    console.warn("[markdown] a text could not be parsed", error);
    return null;
  }
}

interface Question {
  id: number;
  text: string;
  listeners: Set<(answer: MarkdownTreeAnswer) => void>;
}

/** The question the worker is answering: the blocks the window held when asking, and those come so far. */
interface Asked {
  question: Question;
  cancelTimer: () => void;
  held: Map<number, RootContent[]>;
  blocks: MarkdownBlockTree[];
}

const isCount = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0;

/** A piece of an answer as the worker sent it, its tree taken from what the window holds if not sent. */
function pieceOf(value: unknown, held: Map<number, RootContent[]>): MarkdownBlockTree | null {
  const piece = value as { key?: unknown; line?: unknown; offset?: unknown; chars?: unknown; children?: unknown; plain?: unknown } | null;
  if (typeof piece !== "object" || piece === null) return null;
  const { key, line, offset, chars, plain } = piece;
  if (!isCount(key) || !isCount(line) || !isCount(offset) || !isCount(chars) || (plain !== undefined && plain !== true)) return null;
  const children = piece.children === undefined ? held.get(key) : piece.children;
  if (!Array.isArray(children)) return null;
  const tree = { key, line, offset, chars, children: children as RootContent[] };
  return plain === true ? { ...tree, plain } : tree;
}

/**
 * The source of the window. Questions go to the worker one at a time, so the time limit is each
 * text's own; the same text asked twice is built once.
 */
export function createMarkdownTreeSource(options: TreeSourceOptions = {}): MarkdownTreeSource {
  const { startWorker = startBrowserWorker, timeoutMs = MARKDOWN_WORKER_TIMEOUT_MS, setTimer = realTimer } = options;
  const kept = new KeptAnswers(options.keep ?? KEPT_ANSWERS, options.keepChars ?? KEPT_CHARS);
  const held = new HeldBlocks(options.keepBlocks ?? KEPT_BLOCKS, options.keepBlockChars ?? KEPT_BLOCK_CHARS);
  const waiting: Question[] = [];
  let current: Asked | null = null;
  let worker: TreeWorker | null = null;
  let noWorker = false;
  let nextId = 1;

  const answer = (question: Question, result: MarkdownTreeAnswer) => {
    kept.set(question.text, result);
    for (const listener of question.listeners) listener(result);
  };

  const endWorker = () => {
    worker?.terminate();
    worker = null;
  };

  const finishCurrent = (result: MarkdownTreeAnswer) => {
    if (current === null) return;
    const { question, cancelTimer } = current;
    current = null;
    cancelTimer();
    answer(question, result);
    askNext();
  };

  const onAnswer = (data: unknown) => {
    const reply = data as { id?: unknown; pieces?: unknown; done?: unknown; failed?: unknown } | null;
    if (current === null || reply?.id !== current.question.id) return;
    if (reply.failed === true || !Array.isArray(reply.pieces)) return finishCurrent(null);
    for (const value of reply.pieces) {
      const piece = pieceOf(value, current.held);
      if (piece === null) return finishCurrent(null);
      if ((value as { children?: unknown }).children !== undefined) {
        held.add(piece.key, piece.chars, piece.children);
        current.held.set(piece.key, piece.children);
      }
      current.blocks.push(piece);
    }
    if (reply.done === true) finishCurrent({ blocks: current.blocks });
  };

  const onFailure = () => {
    endWorker();
    finishCurrent(null);
  };

  function askNext() {
    while (current === null && waiting.length > 0) {
      const question = waiting.shift()!;
      if (question.listeners.size === 0) continue;
      if (worker === null && !noWorker) {
        // A fresh worker keeps none of the blocks the last one sent.
        held.clear();
        worker = startWorker(onAnswer, onFailure);
        noWorker = worker === null;
      }
      if (worker === null) {
        answer(question, treeOnThisThread(question.text));
        continue;
      }
      const cancelTimer = setTimer(() => {
        console.warn("[markdown] a text took too long to parse; it stays plain text");
        endWorker();
        finishCurrent(null);
      }, timeoutMs);
      current = { question, cancelTimer, held: held.snapshot(), blocks: [] };
      try {
        worker.post({ id: question.id, text: question.text, held: held.keys() });
      } catch {
        onFailure();
      }
    }
  }

  return {
    known(text) {
      const answer = kept.get(text);
      if (answer !== undefined || !noWorker) return answer;
      const built = treeOnThisThread(text);
      kept.set(text, built);
      return built;
    },
    request(text, onAnswerOfText) {
      const listener = (result: MarkdownTreeAnswer) => onAnswerOfText(result);
      let question = current?.question.text === text ? current.question : waiting.find((q) => q.text === text);
      if (question === undefined) {
        question = { id: nextId++, text, listeners: new Set() };
        waiting.push(question);
      }
      question.listeners.add(listener);
      const asked = question;
      askNext();
      return { cancel: () => asked.listeners.delete(listener) };
    },
  };
}

/** The tree built here, at once: the source of the page's tests and of pages without workers. */
export function createTreeSourceOnThisThread(keep = KEPT_ANSWERS, keepChars = KEPT_CHARS): MarkdownTreeSource {
  const kept = new KeptAnswers(keep, keepChars);
  const trees = new BlockTrees();
  const known = (text: string) => {
    const answer = kept.get(text) ?? treeOnThisThread(text, trees);
    kept.set(text, answer);
    return answer;
  };
  return {
    known,
    request(text, onAnswer) {
      onAnswer(known(text));
      return { cancel: () => {} };
    },
  };
}

let shared: MarkdownTreeSource | null = null;

/** The one source of the page, made when first asked for. */
export function sharedMarkdownTreeSource(): MarkdownTreeSource {
  shared ??= typeof Worker === "undefined" ? createTreeSourceOnThisThread() : createMarkdownTreeSource();
  return shared;
}
