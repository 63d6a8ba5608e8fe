// Reviews and executions of PDF edit proposals, kept per tool call for the whole page load: a run that
// completes while its conversation is not shown still reaches that conversation's card and file bank.
// One completion listener serves every conversation.

import { errorMessageOf, getGrantToken, listen, NATIVE_EVENTS, startPdfEditExecution } from "../../../bridge";
import type {
  ExecutePdfEditsRequest,
  PdfEditCompletedEvent,
  StartPdfEditExecutionResponse,
} from "../../../bridge/contracts";
import type { PathUpdate } from "../../../file-bank/state";
import { executionOrder, resolveOperations, type LooseOperation } from "./operations";
import type { PdfEditProposal } from "./proposal";

export type ReviewAction = "partial" | "apply" | "dismiss_all";

export interface PdfEditReview {
  acceptedOperationIndices: number[];
  action: ReviewAction;
}

export interface PdfEditResult {
  /** The operation's position in the proposal. */
  index: number;
  ok: boolean;
  message?: string;
  outputPaths: string[];
  isIntermediate: boolean;
}

export interface PdfEditExecution {
  phase: "queued" | "running" | "completed" | "failed";
  startedAt: number;
  completedAt?: number;
  message?: string;
  results?: PdfEditResult[];
  /** The sources set aside after the run (renamed to their "zz_" name), each with its new name. */
  shelved?: { originalPath: string; finalPath: string }[];
}

/** What a card shows of its tool call beyond the proposal. */
export interface PdfEditCallState {
  userReview?: PdfEditReview;
  execution?: PdfEditExecution;
}

/** What a conversation's file bank takes from a completed run. */
export interface PdfEditFileBank {
  updateFilePaths(pathUpdates: readonly PathUpdate[]): void;
  addPaths(paths: readonly string[], options: { selectionKind: "files" }): Promise<unknown>;
}

interface CallRecord extends PdfEditCallState {
  conversationId?: string;
  proposal?: PdfEditProposal;
  delimiter?: string;
  /** Proposal positions in the order they were sent; result rows are numbered by this order. */
  executed?: number[];
}

interface BankWork {
  pathUpdates: PathUpdate[];
  addPaths: string[];
}

export interface PdfEditExecutionsDependencies {
  start(request: ExecutePdfEditsRequest, grantToken: string): Promise<StartPdfEditExecutionResponse>;
  listenForCompletion(callback: (event: PdfEditCompletedEvent) => void): Promise<unknown>;
  grantToken(conversationId: string): string;
  now(): number;
  log?: Pick<Console, "warn">;
}

export const nativeExecutionDependencies: PdfEditExecutionsDependencies = {
  start: startPdfEditExecution,
  listenForCompletion: (callback) => listen<PdfEditCompletedEvent>(NATIVE_EVENTS.pdfEditCompleted, (event) => callback(event.payload)),
  grantToken: (conversationId) => getGrantToken(conversationId) ?? "",
  now: () => Date.now(),
};

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

const EMPTY: PdfEditCallState = {};

export class PdfEditExecutions {
  private readonly calls = new Map<string, CallRecord>();
  /** Picked root and tool call of every execution started and not yet finished. */
  private readonly pending = new Set<string>();
  private readonly banks = new Map<string, PdfEditFileBank>();
  private readonly bankWork = new Map<string, BankWork[]>();
  private readonly listeners = new Set<() => void>();
  private listening: Promise<void> | undefined;
  /** Changed record objects make views re-render; unchanged ones keep their identity. */
  private readonly views = new Map<string, PdfEditCallState>();

  constructor(private readonly deps: PdfEditExecutionsDependencies) {}

  // ---- What the tool and the views tell ----

  recordProposal(toolCallId: string, conversationId: string, proposal: PdfEditProposal, delimiter: string): void {
    const record = this.record(toolCallId);
    record.conversationId = conversationId;
    record.proposal = proposal;
    record.delimiter = delimiter;
    this.changed(toolCallId);
  }

  /** A card's review. Apply starts one execution per tool call and picked root, whatever is clicked meanwhile. */
  async review(
    toolCallId: string,
    review: PdfEditReview,
    shown: { proposal?: PdfEditProposal; input?: Record<string, unknown>; conversationId?: string } = {},
  ): Promise<void> {
    const record = this.record(toolCallId);
    record.userReview = { acceptedOperationIndices: [...review.acceptedOperationIndices].sort((a, b) => a - b), action: review.action };
    this.changed(toolCallId);
    if (review.action !== "apply" || review.acceptedOperationIndices.length === 0) return;

    const proposal = record.proposal ?? shown.proposal;
    const inputOperations = Array.isArray(shown.input?.["operations"]) ? (shown.input["operations"] as LooseOperation[]) : undefined;
    const pickedRoot = proposal?.pickedRoot ?? (typeof shown.input?.["pickedRoot"] === "string" ? shown.input["pickedRoot"] : undefined);
    const operations = proposal !== undefined && proposal.operations.length > 0 ? proposal.operations : inputOperations;
    const conversationId = record.conversationId ?? shown.conversationId;
    if (pickedRoot === undefined || operations === undefined || operations.length === 0 || conversationId === undefined) return;

    const key = `${pickedRoot}\u0000${toolCallId}`;
    const phase = record.execution?.phase;
    if (this.pending.has(key) || phase === "queued" || phase === "running" || phase === "completed") return;
    this.pending.add(key);
    record.conversationId = conversationId;

    const order = executionOrder(operations, review.acceptedOperationIndices);
    record.executed = order;
    try {
      await this.ensureListening();
    } catch (error) {
      this.pending.delete(key);
      this.fail(toolCallId, record, errorMessageOf(error));
      return;
    }
    record.execution = { phase: "queued", startedAt: this.deps.now() };
    this.changed(toolCallId);
    try {
      await this.deps.start(
        {
          pickedRoot,
          toolCallId,
          // A stored card may hold the model's own operations: they are typed (and resolved) here, once.
          operations: resolveOperations(pickedRoot, order.map((i) => operations[i]!)),
          delimiter: record.delimiter ?? "-",
        },
        this.deps.grantToken(conversationId),
      );
      const now = record.execution;
      if (now !== undefined && now.phase !== "completed" && now.phase !== "failed") {
        record.execution = { ...now, phase: "running" };
        this.changed(toolCallId);
      }
    } catch (error) {
      this.pending.delete(key);
      this.fail(toolCallId, record, errorMessageOf(error));
    }
  }

  /** A shown file bank; runs that completed while it was away are applied to it now. */
  attachFileBank(conversationId: string, bank: PdfEditFileBank): () => void {
    this.banks.set(conversationId, bank);
    const waiting = this.bankWork.get(conversationId) ?? [];
    this.bankWork.delete(conversationId);
    for (const work of waiting) this.applyToBank(bank, work);
    return () => {
      if (this.banks.get(conversationId) === bank) this.banks.delete(conversationId);
    };
  }

  /** A closed conversation's waiting work is dropped with it. */
  forgetConversation(conversationId: string): void {
    this.bankWork.delete(conversationId);
  }

  // ---- What the views read ----

  stateOf(toolCallId: string): PdfEditCallState {
    return this.views.get(toolCallId) ?? EMPTY;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  // ---- The native side's answer ----

  ensureListening(): Promise<void> {
    this.listening ??= this.deps.listenForCompletion((event) => this.complete(event)).then(
      () => undefined,
      (error: unknown) => {
        this.listening = undefined;
        throw error;
      },
    );
    return this.listening;
  }

  complete(event: PdfEditCompletedEvent): void {
    if (!isRecord(event) || typeof event.toolCallId !== "string") return;
    const record = this.calls.get(event.toolCallId);
    // Only runs this page started, and each once.
    if (record?.execution === undefined || record.execution.phase === "completed" || record.executed === undefined) return;
    for (const key of [...this.pending]) if (key.endsWith(`\u0000${event.toolCallId}`)) this.pending.delete(key);

    const executed = record.executed;
    const results: PdfEditResult[] = (Array.isArray(event.results) ? event.results : []).map((row) => ({
      index: executed[row.index] ?? row.index,
      ok: row.ok === true,
      ...(typeof row.message === "string" && row.message !== "" ? { message: row.message } : {}),
      outputPaths: Array.isArray(row.outputPaths) ? row.outputPaths.filter((p): p is string => typeof p === "string") : [],
      isIntermediate: row.isIntermediate === true,
    }));
    const shelved = (Array.isArray(event.shelvedSources) ? event.shelvedSources : [])
      .filter((s) => typeof s.originalPath === "string" && typeof s.finalPath === "string" && s.finalPath !== s.originalPath)
      .map((s) => ({ originalPath: s.originalPath, finalPath: s.finalPath }));
    record.execution = { ...record.execution, phase: "completed", completedAt: this.deps.now(), results, ...(shelved.length > 0 ? { shelved } : {}) };
    this.changed(event.toolCallId);

    const pathUpdates = shelved.map((s) => ({ oldPath: s.originalPath, newPath: s.finalPath }));
    const outputs = [...new Set(results.filter((r) => r.ok && !r.isIntermediate).flatMap((r) => r.outputPaths))];
    const conversationId = record.conversationId;
    if (conversationId === undefined || (pathUpdates.length === 0 && outputs.length === 0)) return;
    const work = { pathUpdates, addPaths: outputs };
    const bank = this.banks.get(conversationId);
    if (bank !== undefined) this.applyToBank(bank, work);
    else this.bankWork.set(conversationId, [...(this.bankWork.get(conversationId) ?? []), work]);
  }

  // ---- Inside ----

  private applyToBank(bank: PdfEditFileBank, work: BankWork): void {
    if (work.pathUpdates.length > 0) bank.updateFilePaths(work.pathUpdates);
    if (work.addPaths.length > 0) {
      bank.addPaths(work.addPaths, { selectionKind: "files" }).catch((error: unknown) => {
        (this.deps.log ?? console).warn("[file-bank] adding the outputs of a PDF edit failed", error);
      });
    }
  }

  private fail(toolCallId: string, record: CallRecord, message: string): void {
    record.execution = { phase: "failed", startedAt: record.execution?.startedAt ?? this.deps.now(), completedAt: this.deps.now(), message };
    this.changed(toolCallId);
  }

  private record(toolCallId: string): CallRecord {
    let record = this.calls.get(toolCallId);
    if (record === undefined) {
      record = {};
      this.calls.set(toolCallId, record);
    }
    return record;
  }

  private changed(toolCallId: string): void {
    const record = this.calls.get(toolCallId);
    if (record !== undefined) {
      this.views.set(toolCallId, {
        ...(record.userReview !== undefined ? { userReview: record.userReview } : {}),
        ...(record.execution !== undefined ? { execution: record.execution } : {}),
      });
    }
    for (const listener of [...this.listeners]) listener();
  }
}

/** The page's one store: its listener is registered once per page load. */
export const pdfEditExecutions = new PdfEditExecutions(nativeExecutionDependencies);
