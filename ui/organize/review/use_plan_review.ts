// The state of one open plan review and every action on it; the screen renders what this returns.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";

import { isNotADocumentRefusal } from "../../bridge";
import { systemTimers, type TimerSource } from "../../base/timers";
import { DEFAULT_NAMING_SETTINGS, type NameBreakdown, type NamingSettings } from "../../domain/naming";
import type { ExecutionPort, ExecutionView } from "./execution_port";
import { NO_FILTERS, visibleRows, type RowFilters } from "./filters";
import { isSuccessfulCompletion, outcomeToast, reviewDisabled, type OutcomeToast } from "./outcome";
import { organizeOperationId } from "../execution";
import { pathSafeNamingSettings } from "../plan";
import { displayRootOf, isDeletion, resolvedPath } from "./plan_paths";
import {
  nativeDelimiter,
  planAcceptAll,
  planAcceptOne,
  planAcceptSelected,
  planApply,
  withStatus,
  type AcceptPlan,
  type DeletionScope,
  type ReviewWarning,
} from "./review_actions";
import { createDraftWriter, draftOf, reseed, restoredState, reviewDiffers, seedReview, type ReviewState } from "./review_state";
import type { DraftReview, InitialReview, OperationRow, OrganizeReviewOperation, ReviewStatus } from "./review_types";
import { batchConflicts, createRowDeriver, type BatchConflicts } from "./rows";

export interface PlanReviewInputs {
  toolCallId: string;
  operations: readonly OrganizeReviewOperation[];
  pickedRoot: string | undefined;
  initialReview?: InitialReview;
  draftReview?: DraftReview;
  namingFieldSubset?: readonly string[];
  settings: NamingSettings | undefined;
  execution: ExecutionPort;
  grantToken(): string;
  confirmDeletion(scope: DeletionScope, count: number): Promise<boolean>;
  openGrantedPath(path: string, grantToken: string): Promise<void>;
  onDraftChange(draft: DraftReview | undefined): void;
  onFinished(): void;
  onWarning(warning: ReviewWarning): void;
  onOutcome(toast: OutcomeToast, execution: ExecutionView): void;
  onOpenFailed(error: unknown): void;
  timers?: TimerSource;
}

/** How long a review waits for the organisation's naming settings before it shows names without them. */
export const SETTINGS_WAIT_MS = 3_000;

const NO_ROWS: readonly OperationRow[] = [];

export interface PlanReview {
  /** False while the naming settings are awaited: the rows are made once, with them. */
  ready: boolean;
  rows: readonly OperationRow[];
  rowById: ReadonlyMap<string, OperationRow>;
  conflicts: BatchConflicts;
  displayRoot: string;
  disabled: boolean;
  execution: ExecutionView | undefined;
  settings: NamingSettings;
  counts: Record<ReviewStatus, number>;
  accept(ids: readonly string[]): Promise<void>;
  acceptOne(row: OperationRow): Promise<void>;
  acceptSelected(rows: readonly OperationRow[]): Promise<void>;
  acceptAll(): Promise<void>;
  setStatus(ids: readonly string[], status: ReviewStatus): void;
  dismissAll(): void;
  editDestination(id: string, path: string, breakdown?: NameBreakdown, kind?: string): void;
  apply(): Promise<void>;
  openFile(row: OperationRow): Promise<void>;
}

const operationIdsOf = (toolCallId: string, operations: readonly OrganizeReviewOperation[]) =>
  operations.map((operation, index) => organizeOperationId(toolCallId, index, operation));

export function usePlanReview(inputs: PlanReviewInputs): PlanReview {
  const { toolCallId, operations, pickedRoot, execution: port } = inputs;
  const latest = useRef(inputs);
  latest.current = inputs;
  const timers = inputs.timers ?? systemTimers;

  useSyncExternalStore(port.subscribe, port.getVersion);
  const execution = port.getExecution(toolCallId);
  const storedReview = port.getUserReview(toolCallId);

  // The draft and the tab's review seed the state once; later tab payload writes are this review's own.
  const opening = useRef({ draft: inputs.draftReview, initial: inputs.initialReview });
  // The stored review's ids are joined when its lists change, not at every render (a run renders each frame).
  const storedAccepted = storedReview?.acceptedOperations;
  const storedDismissed = storedReview?.dismissedOperations;
  const storedKey = useMemo(
    () => (storedAccepted === undefined && storedDismissed === undefined ? undefined : `${(storedAccepted ?? []).join(",")}|${(storedDismissed ?? []).join(",")}`),
    [storedAccepted, storedDismissed],
  );
  const seed = useMemo(
    () => seedReview(opening.current.draft, opening.current.initial, storedReview),
    // A new stored review reseeds only while there is no draft or initial review of the tab.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [storedKey],
  );
  const [state, setState] = useState<ReviewState>(() => restoredState(opening.current.draft, seed, operations));
  const seedKey = useMemo(() => `${seed.acceptedOperations.join(",")}|${seed.dismissedOperations.join(",")}`, [seed]);
  const firstSeed = useRef(seedKey);
  useEffect(() => {
    if (seedKey === firstSeed.current) return;
    firstSeed.current = seedKey;
    setState((current) => reseed(current, seed));
  }, [seedKey, seed]);

  const settings = useMemo(() => (inputs.settings ? pathSafeNamingSettings(inputs.settings) : undefined), [inputs.settings]);
  // Names are composed with the organisation's settings: the rows wait for them (within a bound) rather
  // than being made with the fallback first and all made again when they come.
  const [settingsWaitOver, setSettingsWaitOver] = useState(false);
  const awaitingSettings = inputs.settings === undefined && !settingsWaitOver;
  useEffect(() => {
    if (!awaitingSettings) return;
    const handle = timers.setTimeout(() => setSettingsWaitOver(true), SETTINGS_WAIT_MS);
    return () => timers.clearTimeout(handle);
  }, [awaitingSettings, timers]);
  const derive = useMemo(() => createRowDeriver(), []);
  const rows = useMemo(
    () =>
      awaitingSettings
        ? NO_ROWS
        : derive({
            toolCallId,
            operations,
            settings,
            ...(inputs.namingFieldSubset ? { namingFieldSubset: inputs.namingFieldSubset } : {}),
            statusById: state.statusById,
            editedDestinations: state.editedDestinations,
            fieldOrderByKind: state.fieldOrderByKind,
            fallbackSettings: DEFAULT_NAMING_SETTINGS,
          }),
    [awaitingSettings, derive, toolCallId, operations, settings, inputs.namingFieldSubset, state],
  );
  const conflicts = useMemo(() => batchConflicts(rows, pickedRoot), [rows, pickedRoot]);
  const displayRoot = useMemo(() => displayRootOf(operations, pickedRoot), [operations, pickedRoot]);
  const disabled = reviewDisabled(execution, pickedRoot);
  const counts = useMemo(() => {
    const c = { pending: 0, accepted: 0, dismissed: 0 };
    for (const row of rows) c[row.status] += 1;
    return c;
  }, [rows]);

  // Drafts: written while the review is open for edits and differs from its start.
  const stopped = useRef(false);
  const writer = useMemo(() => createDraftWriter((draft) => latest.current.onDraftChange(draft), timers), [timers]);
  const ids = useMemo(() => operationIdsOf(toolCallId, operations), [toolCallId, operations]);
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      if (!opening.current.draft) return;
    }
    if (stopped.current || disabled) return;
    if (!reviewDiffers(state, seed, operations)) return;
    writer.change(draftOf(state, seed, ids));
  }, [state, seed, operations, ids, writer, disabled]);
  useEffect(() => () => writer.flush(), [writer]);

  // The outcome of a run: one toast, and a successful plan finishes.
  const phase = execution?.phase;
  useEffect(() => {
    if (execution === undefined) return;
    if (!["completed", "failed", "timedOut", "rolledBack"].includes(execution.phase)) return;
    if (!port.consumePostTerminalNotificationIfPending(toolCallId)) return;
    const toast = outcomeToast(execution);
    if (toast) latest.current.onOutcome(toast, execution);
    if (isSuccessfulCompletion(execution)) {
      stopped.current = true;
      writer.stop();
      latest.current.onDraftChange(undefined);
      latest.current.onFinished();
    }
  }, [phase, execution, port, toolCallId, writer]);

  const changeStatus = useCallback((changed: readonly string[], status: ReviewStatus) => {
    setState((current) => ({
      ...current,
      statusById: withStatus(current.statusById, changed, status),
      changedLocally: new Set([...current.changedLocally, ...changed]),
    }));
  }, []);

  const runAccept = useCallback(
    async (plan: AcceptPlan) => {
      if (plan.kind === "warning") {
        latest.current.onWarning(plan.warning);
        return;
      }
      if (plan.confirm && !(await latest.current.confirmDeletion(plan.confirm.scope, plan.confirm.count))) return;
      changeStatus(plan.ids, "accepted");
    },
    [changeStatus],
  );

  const byId = useMemo(() => new Map(rows.map((row) => [row.id, row])), [rows]);

  const review: PlanReview = {
    ready: !awaitingSettings,
    rows,
    rowById: byId,
    conflicts,
    displayRoot,
    disabled,
    execution,
    settings: settings ?? DEFAULT_NAMING_SETTINGS,
    counts,
    accept: async (acceptIds) => {
      if (disabled) return;
      await runAccept(planAcceptSelected(acceptIds.map((id) => byId.get(id)).filter((r): r is OperationRow => r !== undefined)));
    },
    acceptOne: async (row) => {
      if (!disabled) await runAccept(planAcceptOne(row));
    },
    acceptSelected: async (selected) => {
      if (!disabled) await runAccept(planAcceptSelected(selected));
    },
    acceptAll: async () => {
      if (!disabled) await runAccept(planAcceptAll(rows));
    },
    setStatus: (changed, status) => {
      if (!disabled) changeStatus(changed, status);
    },
    dismissAll: () => {
      if (disabled) return;
      stopped.current = true;
      writer.stop();
      const pending = rows.filter((row) => row.status === "pending").map((row) => row.id);
      changeStatus(pending, "dismissed");
      port.setUserReview(toolCallId, { acceptedOperations: [], dismissedOperations: rows.map((row) => row.id), action: "dismiss_all" });
      latest.current.onDraftChange(undefined);
      latest.current.onFinished();
    },
    editDestination: (id, path, breakdown, kind) => {
      if (disabled) return;
      setState((current) => {
        const editedDestinations = new Map(current.editedDestinations);
        editedDestinations.set(id, breakdown ? { path, nameBreakdown: breakdown } : { path });
        const fieldOrderByKind = new Map(current.fieldOrderByKind);
        if (breakdown && kind) fieldOrderByKind.set(kind, breakdown.segments.map((segment) => segment.field));
        return { ...current, editedDestinations, fieldOrderByKind };
      });
    },
    apply: async () => {
      const plan = planApply({ rows, conflicts, disabled, toolCallId, pickedRoot });
      if (plan.kind === "nothing") return;
      if (plan.kind === "warning") {
        latest.current.onWarning(plan.warning);
        return;
      }
      if (plan.warning) latest.current.onWarning(plan.warning);
      if (plan.confirmDeletions && !(await latest.current.confirmDeletion("apply", plan.operations.filter((o) => isDeletion(o.operation)).length))) return;
      port.setUserReview(toolCallId, plan.review);
      port.startExecution(toolCallId, plan.operations, pickedRoot!, nativeDelimiter(settings), latest.current.grantToken());
    },
    openFile: async (row) => {
      const token = latest.current.grantToken();
      const candidates = [row.sourcePath, row.destinationPath, row.editedDestinationPath]
        .map((path) => resolvedPath(path, pickedRoot))
        .filter((path, index, all): path is string => path !== undefined && all.indexOf(path) === index);
      let failure: unknown = new Error("no path to open");
      let refusal: unknown;
      for (const path of candidates) {
        try {
          await latest.current.openGrantedPath(path, token);
          return;
        } catch (error) {
          failure = error;
          // Why the file itself is not opened says more than a later candidate that is not there.
          if (refusal === undefined && isNotADocumentRefusal(error)) refusal = error;
        }
      }
      latest.current.onOpenFailed(refusal ?? failure);
    },
  };
  return review;
}

/** The rows a review shows (its filters), the ones picked among them, and what the bulk actions do to those. */
export interface ReviewSelection {
  filters: RowFilters;
  setFilters(filters: RowFilters): void;
  visible: readonly OperationRow[];
  selected: ReadonlySet<string>;
  /** The picked rows the filters still show; bulk actions act on these alone. */
  visibleSelected: readonly OperationRow[];
  /** Picked rows the filters hide. */
  hiddenSelected: boolean;
  /** The row's place among the shown ones; -1 when it is not shown. */
  indexOf(id: string | undefined): number;
  toggle(id: string): void;
  /** Adds the shown rows from the anchor to `toIndex` (a range picked with the keyboard). */
  extendTo(anchorId: string, toIndex: number): void;
  selectAllVisible(): void;
  clear(): void;
  acceptSelected(): Promise<void>;
  dismissSelected(): void;
  undoSelected(): void;
  /** Dismisses every row; accepted or edited rows are the user's work and go only once `confirm` agrees. */
  dismissAll(confirm: (() => Promise<boolean>) | undefined): Promise<void>;
}

export function useReviewSelection(review: Pick<PlanReview, "rows" | "acceptSelected" | "setStatus" | "dismissAll">): ReviewSelection {
  const { rows } = review;
  const [filters, setFilters] = useState<RowFilters>(NO_FILTERS);
  const visible = useMemo(() => visibleRows(rows, filters), [rows, filters]);
  // Keys move through long lists: a row's place is looked up, not searched for.
  const visibleIndexById = useMemo(() => new Map(visible.map((row, index) => [row.id, index])), [visible]);
  const indexOf = (id: string | undefined) => (id === undefined ? -1 : (visibleIndexById.get(id) ?? -1));
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const visibleSelected = useMemo(() => visible.filter((row) => selected.has(row.id)), [visible, selected]);
  return {
    filters,
    setFilters,
    visible,
    selected,
    visibleSelected,
    hiddenSelected: selected.size > visibleSelected.length,
    indexOf,
    toggle: (id) =>
      setSelected((set) => {
        const next = new Set(set);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      }),
    extendTo(anchorId, toIndex) {
      const from = indexOf(anchorId);
      const [lo, hi] = from < toIndex ? [from, toIndex] : [toIndex, from];
      setSelected((set) => new Set([...set, ...visible.slice(lo, hi + 1).map((row) => row.id)]));
    },
    selectAllVisible: () => setSelected(new Set(visible.map((row) => row.id))),
    clear: () => setSelected(new Set()),
    acceptSelected: () => review.acceptSelected(visibleSelected),
    dismissSelected: () => review.setStatus(visibleSelected.map((row) => row.id), "dismissed"),
    undoSelected: () => review.setStatus(visibleSelected.filter((row) => row.status !== "pending").map((row) => row.id), "pending"),
    async dismissAll(confirm) {
      const kept = rows.some((row) => row.status === "accepted" || row.isEdited);
      if (kept && confirm !== undefined && !(await confirm())) return;
      review.dismissAll();
    },
  };
}
