// The body of an Organize Files tab: every operation of the plan in a filterable list, a detail panel for
// the current one with destination and metadata editing, bulk actions, the keyboard map and Apply.

import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";

import { isNotADocumentRefusal } from "../../bridge";
import { useScopedTranslator, useTranslator } from "../../core/languages";
import { FilePathLink, useOpenPathInScope } from "../../core/paths";
import { ReasonTooltip } from "../../core/ui/reason_tooltip";
import { systemTimers } from "../../base/timers";
import { appliedCounts, appliedSummaryText } from "../execution/applied_summary";
import { rowOutcomeText, rowOutcomes } from "../execution/row_outcomes";
import { isInvalidFilename } from "../../domain/naming";
import type { EditorControls } from "../rename-editor/RenameMetadataEditor";
import type { ExecutionView } from "./execution_port";
import { NO_FILTERS, filtersActive, type RowFilters, type SortKey } from "./filters";
import { createDoublePress, listKeyAction } from "./key_map";
import { runListAction } from "./list_key_actions";
import type { OutcomeToast } from "./outcome";
import { isDeletion } from "./plan_paths";
import type { ReviewWarning } from "./review_actions";
import { OPERATION_TYPES, type OperationRow } from "./review_types";
import { DetailPanel } from "./DetailPanel";
import { RowWindow, type RowActions, type RowWindowHandle } from "./RowWindow";
import { usePlanReview, useReviewSelection, type PlanReviewInputs } from "./use_plan_review";
import "./review_screen.css";

/** The review's own inputs as the screen passes them on; the screen's callbacks below take texts instead. */
type ReviewInputs = Pick<
  PlanReviewInputs,
  | "toolCallId"
  | "operations"
  | "pickedRoot"
  | "initialReview"
  | "draftReview"
  | "namingFieldSubset"
  | "settings"
  | "execution"
  | "grantToken"
  | "confirmDeletion"
  | "openGrantedPath"
  | "onDraftChange"
  | "onFinished"
  | "timers"
>;

export interface ReviewScreenProps extends ReviewInputs {
  /** The grant scope whose token runs and opens this plan's paths. */
  grantScope: string;
  onWarning(message: string): void;
  /** The outcome of a run: its notice, and what it did to the disk (renamed, moved, trashed, failed…) when it ran steps. */
  onOutcome(toast: OutcomeToast, message: string, execution: ExecutionView, summary: string | undefined): void;
  onOpenFailed(message: string, error: unknown): void;
  onEditorDirtyChange?(dirty: boolean): void;
  /** Asks before discarding the metadata editor's unsaved edits. */
  confirmDiscardEdits?(): Promise<boolean>;
  /** Asks before Dismiss All throws away accepted or edited rows. */
  confirmDismissAll?(): Promise<boolean>;
}

type Editing = { id: string; mode: "inline" | "panel" } | null;

export function ReviewScreen(props: ReviewScreenProps) {
  const t = useScopedTranslator("app.organizeFiles");
  const openPathInScope = useOpenPathInScope();
  const translate = useTranslator();
  const timers = props.timers ?? systemTimers;
  // The rows as last drawn, for the outcome of a run; read only then, so a keystroke costs no pass over them.
  const latestRows = useRef<readonly OperationRow[]>([]);
  const review = usePlanReview({
    ...props,
    onWarning: (warning: ReviewWarning) => props.onWarning(t(`validation.${warning}`)),
    onOutcome: (toast, execution) => {
      const typeById = new Map(latestRows.current.map((row) => [row.id, row.operationType]));
      const counts = execution.result ? appliedCounts(execution.result, (id) => typeById.get(id)) : undefined;
      // Which file failed and why: the counts alone leave the user to search the log.
      const named = execution.result
        ? rowOutcomes(
            latestRows.current.filter((row) => row.status === "accepted").map((row) => ({ id: row.id, operationType: row.operationType, sourcePath: row.sourcePath, destinationPath: row.editedDestinationPath ?? row.destinationPath })),
            execution.result.stepResults,
            isInvalidFilename,
            review.displayRoot,
          ).map((outcome) => rowOutcomeText(translate, outcome))
        : [];
      const summary = [...(counts === undefined ? [] : [appliedSummaryText(translate, counts)]), ...named].filter((line): line is string => line !== undefined);
      props.onOutcome(toast, t(`execution.${toast.key}`, "values" in toast ? toast.values : {}), execution, summary.length > 0 ? summary.join("\n") : undefined);
    },
    onOpenFailed: (error) =>
      props.onOpenFailed(t(isNotADocumentRefusal(error) ? "errors.openRefusedNotADocument" : "errors.openFileFailed"), error),
  });
  const { rows, disabled, counts } = review;
  latestRows.current = rows;
  const selection = useReviewSelection(review);
  const { filters, setFilters, visible, selected, visibleSelected, hiddenSelected } = selection;
  const toggleSelection = selection.toggle;

  const [currentId, setCurrentId] = useState<string | undefined>(undefined);
  const [editing, setEditing] = useState<Editing>(null);
  const [editorDirty, setEditorDirty] = useState(false);
  const editorControls = useRef<EditorControls | null>(null);
  const anchor = useRef<string | undefined>(undefined);
  const openPress = useMemo(() => createDoublePress(), []);

  const onEditorDirty = props.onEditorDirtyChange;
  useEffect(() => onEditorDirty?.(editorDirty), [editorDirty, onEditorDirty]);

  const current = currentId === undefined ? undefined : review.rowById.get(currentId);
  const rowWindow = useRef<RowWindowHandle>(null);

  const makeCurrent = useCallback(
    (id: string | undefined) => {
      setCurrentId(id);
      if (id !== undefined) rowWindow.current?.reveal(id);
    },
    [],
  );

  const leaveEditing = async (): Promise<boolean> => {
    if (editing?.mode === "panel" && editorDirty && props.confirmDiscardEdits && !(await props.confirmDiscardEdits())) return false;
    setEditing(null);
    setEditorDirty(false);
    return true;
  };

  const startEdit = (row: OperationRow) => {
    if (disabled || row.status === "dismissed" || isDeletion(row.operationType)) return;
    setCurrentId(row.id);
    setEditing({ id: row.id, mode: row.operationType === "rename" && (row.editedNameBreakdown ?? row.nameBreakdown) ? "panel" : "panel" });
  };

  const accept = (row: OperationRow) => void review.acceptOne(row);

  // The rows get one set of actions for the screen's life, so a row redraws only when its own props change;
  // each action reads the screen's latest state through this ref.
  const latestRowActions = useRef<RowActions>(null!);
  latestRowActions.current = {
    click: (id) => void leaveEditing().then((left) => left && makeCurrent(id)),
    toggleSelected: toggleSelection,
    space: (id) => (id === currentId ? toggleSelection(id) : makeCurrent(id)),
    accept: (id) => {
      const row = review.rowById.get(id);
      if (row) accept(row);
    },
    dismiss: (id) => review.setStatus([id], "dismissed"),
    undo: (id) => review.setStatus([id], "pending"),
    editInline: (id) => setEditing({ id, mode: "inline" }),
    inlineSave: (id, path) => {
      review.editDestination(id, path);
      setEditing(null);
    },
    inlineCancel: () => setEditing(null),
  };
  const rowActions = useMemo<RowActions>(
    () => ({
      click: (id) => latestRowActions.current.click(id),
      toggleSelected: (id) => latestRowActions.current.toggleSelected(id),
      space: (id) => latestRowActions.current.space(id),
      accept: (id) => latestRowActions.current.accept(id),
      dismiss: (id) => latestRowActions.current.dismiss(id),
      undo: (id) => latestRowActions.current.undo(id),
      editInline: (id) => latestRowActions.current.editInline(id),
      inlineSave: (id, path) => latestRowActions.current.inlineSave(id, path),
      inlineCancel: () => latestRowActions.current.inlineCancel(),
    }),
    [],
  );
  const onListKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    if (editing !== null || disabled) return;
    if (target.closest("input, textarea, select, [contenteditable=true]")) return;
    const action = listKeyAction(event);
    if (action === undefined) return;
    if (target.tagName === "BUTTON" && event.key === "Enter" && !event.ctrlKey && !event.metaKey) return;
    event.preventDefault();
    runListAction(action, {
      currentId,
      current,
      anchor,
      selection,
      review,
      counts,
      makeCurrent,
      accept,
      startEdit,
      openPressed: () => openPress(timers.now()),
    });
  };

  const running = review.execution?.phase === "queued" || review.execution?.phase === "running";
  const progress = review.execution?.progress;
  const applyDisabled = disabled || counts.pending > 0 || counts.accepted === 0;
  // Rows already in place change nothing on disk, so Apply does not count them.
  const toApply = useMemo(() => rows.filter((row) => row.status === "accepted" && !row.inPlace).length, [rows]);
  const acceptAllBlocked = useMemo(() => rows.some((row) => row.status === "pending" && row.blocked), [rows]);

  if (!review.ready) {
    // The organisation's naming settings are on their way; the rows come with them.
    return (
      <section className="review-screen" aria-busy="true">
        <header className="review-header">
          <h2>{t("title")}</h2>
        </header>
      </section>
    );
  }

  return (
    <section className="review-screen" onKeyDown={onListKey}>
      <header className="review-header">
        <h2>{t("title")}</h2>
        <div className="review-location">
          <span>{t("location")}</span>{" "}
          <FilePathLink
            path={review.displayRoot}
            kind="directory"
            mode="smart"
            maxSegments={3}
            onOpen={(path, kind) => openPathInScope(props.grantScope, path, kind)}
          />
        </div>
        <ul className="review-counters" aria-live="polite">
          <li>{t("operations.total", { count: rows.length })}</li>
          <li>{t("operations.pending", { count: counts.pending })}</li>
          <li>{t("operations.accepted", { count: counts.accepted })}</li>
          <li>{t("operations.dismissed", { count: counts.dismissed })}</li>
        </ul>
      </header>

      <FilterBar filters={filters} onChange={setFilters} />

      {selected.size > 0 && (
        <div className="review-selection-bar" role="toolbar">
          <span>{t("bulkActions.selected", { count: visibleSelected.length })}</span>
          <button type="button" disabled={disabled || !visibleSelected.some((row) => row.status === "pending" && !row.blocked)} onClick={() => void selection.acceptSelected()}>
            {t("bulkActions.acceptSelected")}
          </button>
          <button type="button" disabled={disabled} onClick={selection.dismissSelected}>
            {t("bulkActions.dismissSelected")}
          </button>
          <button type="button" disabled={disabled} onClick={selection.undoSelected}>
            {t("bulkActions.undoSelected")}
          </button>
          <button type="button" onClick={selection.clear}>
            {t("bulkActions.clearSelection")}
          </button>
          {hiddenSelected && <span className="review-hidden-warning">{t("bulkActions.hiddenWarning")}</span>}
        </div>
      )}

      <div className="review-body">
        <RowWindow
          ref={rowWindow}
          label={t("row.listLabel")}
          empty={
            rows.length === 0 ? (
              <p className="review-empty">{t("emptyState.noOperations")}</p>
            ) : visible.length === 0 ? (
              <div className="review-empty">
                <p>{t("emptyState.noMatches")}</p>
                <button type="button" onClick={() => setFilters(NO_FILTERS)}>
                  {t("emptyState.clearFilters")}
                </button>
              </div>
            ) : undefined
          }
          rows={visible}
          currentId={currentId}
          focusCurrent={editing === null}
          selected={selected}
          disabled={disabled}
          displayRoot={review.displayRoot}
          conflictsByRow={review.conflicts.byRow}
          inlineEditingId={editing?.mode === "inline" ? editing.id : undefined}
          actions={rowActions}
        />

        {current && (
          <DetailPanel
            row={current}
            review={review}
            editing={editing?.id === current.id && editing.mode === "panel"}
            editorControls={editorControls}
            onStartEdit={() => startEdit(current)}
            onStopEdit={() => {
              setEditing(null);
              setEditorDirty(false);
            }}
            onEditorDirty={setEditorDirty}
            onClose={() => void leaveEditing().then((left) => left && setCurrentId(undefined))}
            openFolder={(path, kind) => openPathInScope(props.grantScope, path, kind)}
          />
        )}
      </div>

      <footer className="review-footer">
        <ReasonTooltip reason={acceptAllBlocked ? t("validation.acceptAllBlocked") : null}>
          <button type="button" disabled={counts.pending === 0 || disabled || acceptAllBlocked} onClick={() => void review.acceptAll()}>
            {t("footer.acceptAll")}
          </button>
        </ReasonTooltip>
        <button type="button" disabled={disabled} onClick={() => void selection.dismissAll(props.confirmDismissAll)}>
          {t("footer.dismissAll")}
        </button>
        <div className="review-progress" aria-live="polite">
          {running ? (
            <>
              <span>{progress ? t("execution.progress", { current: progress.stepIndex + 1, total: progress.totalSteps }) : t("execution.preparing")}</span>
              <progress max={progress?.totalSteps ?? 1} value={progress ? progress.stepIndex + 1 : 0} />
            </>
          ) : (
            <span>{t("execution.applying")}</span>
          )}
        </div>
        <ReasonTooltip reason={applyDisabled && counts.pending > 0 ? t("footer.applyDisabledPending", { count: counts.pending }) : null}>
          <button type="button" className="primary" disabled={applyDisabled} onClick={() => void review.apply()} data-testid="organize-apply">
            {toApply > 0 ? t("footer.applyCount", { count: toApply }) : t("footer.apply")}
          </button>
        </ReasonTooltip>
      </footer>
    </section>
  );
}

const FilterBar = memo(function FilterBar({ filters, onChange }: { filters: RowFilters; onChange(filters: RowFilters): void }) {
  const t = useScopedTranslator("app.organizeFiles");
  const set = (change: Partial<RowFilters>) => onChange({ ...filters, ...change });
  return (
    <div className="review-filters" role="search">
      <input type="search" placeholder={t("filters.name")} aria-label={t("filters.name")} value={filters.name} onChange={(e) => set({ name: e.target.value })} />
      <select aria-label={t("filters.operationType")} value={filters.operationType} onChange={(e) => set({ operationType: e.target.value as RowFilters["operationType"] })}>
        <option value="all">{t("filters.allTypes")}</option>
        {OPERATION_TYPES.map((type) => (
          <option key={type} value={type}>
            {t(`operationType.${type}`)}
          </option>
        ))}
      </select>
      <label>
        <input type="checkbox" checked={filters.blockedOnly} onChange={(e) => set({ blockedOnly: e.target.checked })} /> {t("validation.filenameIncompleteLabel")}
      </label>
      <label>
        <input type="checkbox" checked={filters.editedOnly} onChange={(e) => set({ editedOnly: e.target.checked })} /> {t("filters.editedOnly")}
      </label>
      <label>
        <input type="checkbox" checked={filters.pendingOnly} onChange={(e) => set({ pendingOnly: e.target.checked })} /> {t("filters.pendingOnly")}
      </label>
      <select aria-label={t("filters.sort")} value={filters.sort} onChange={(e) => set({ sort: e.target.value as SortKey })}>
        <option value="none">{t("filters.sortNone")}</option>
        <option value="name">{t("filters.sortName")}</option>
        <option value="operationType">{t("filters.sortType")}</option>
        <option value="status">{t("filters.sortStatus")}</option>
      </select>
      <label>
        <input type="checkbox" checked={filters.descending} disabled={filters.sort === "none"} onChange={(e) => set({ descending: e.target.checked })} /> {t("filters.descending")}
      </label>
      {filtersActive(filters) && (
        <button type="button" onClick={() => onChange(NO_FILTERS)}>
          {t("emptyState.clearFilters")}
        </button>
      )}
    </div>
  );
});

/** A short kind label in place of an icon: the file's extension, or "DIR" for folders. */
