// The list of a plan's operations: one row per operation with its status, type, paths and actions, an
// inline destination editor, and a window over the rows once the plan is long.

import { useVirtualizer } from "@tanstack/react-virtual";
import { forwardRef, memo, useEffect, useImperativeHandle, useMemo, useRef, useState, type ReactNode } from "react";

import { baseName, parentFolder } from "../../base/paths";
import { useScopedTranslator } from "../../core/languages";
import { relativePath } from "../../core/paths";
import { ReasonTooltip } from "../../core/ui/reason_tooltip";
import { destinationEditText, destinationFromEdit } from "./destination_edit";
import { isDeletion } from "./plan_paths";
import type { OperationRow } from "./review_types";
import { displayedPathOf, effectiveName } from "./rows";

const ROW_HEIGHT = 46;

/** The rendered row of an id (ids carry paths, so they are compared, not put into a selector). */
const rowElement = (container: HTMLElement | null, id: string) =>
  [...(container?.querySelectorAll<HTMLElement>("[data-row-id]") ?? [])].find((element) => element.dataset["rowId"] === id);
const VIRTUAL_FROM = 100;

const iconFor = (row: OperationRow) =>
  row.operationType === "createDirectory" || row.operationType === "deleteDirectory"
    ? "DIR"
    : (baseName(displayedPathOf(row)).split(".").pop() ?? "").slice(0, 4).toUpperCase() || "FILE";
const STATUS_MARK = { pending: "○", accepted: "✓", dismissed: "✕" } as const;

/** What a row's controls do, by the row's id; one object for the screen's life. */
export interface RowActions {
  click(id: string): void;
  toggleSelected(id: string): void;
  space(id: string): void;
  accept(id: string): void;
  dismiss(id: string): void;
  undo(id: string): void;
  editInline(id: string): void;
  inlineSave(id: string, path: string): void;
  inlineCancel(): void;
}

export interface RowWindowHandle {
  /** Brings a row into view: scrolled to in a long list, scrolled into view in a short one. */
  reveal(id: string): void;
}

interface RowWindowProps {
  label: string;
  /** What the list shows instead of rows: no operations, or none that the filters let through. */
  empty: ReactNode | undefined;
  rows: readonly OperationRow[];
  currentId: string | undefined;
  /** Whether the current row takes the focus (not while a destination or the metadata is edited). */
  focusCurrent: boolean;
  selected: ReadonlySet<string>;
  disabled: boolean;
  displayRoot: string;
  conflictsByRow: ReadonlyMap<string, readonly string[]>;
  inlineEditingId: string | undefined;
  actions: RowActions;
}

/**
 * The rows of the list. A long list has in its DOM only the rows in and near the view, so opening a plan of
 * thousands and moving through it costs the rows on screen; scrolling redraws this list and not the screen.
 */
export const RowWindow = memo(
  forwardRef<RowWindowHandle, RowWindowProps>(function RowWindow(props, ref) {
    const { rows, currentId } = props;
    const scroller = useRef<HTMLDivElement>(null);
    const virtual = rows.length > VIRTUAL_FROM;
    const virtualizer = useVirtualizer({
      count: virtual ? rows.length : 0,
      getScrollElement: () => scroller.current,
      estimateSize: () => ROW_HEIGHT,
      overscan: 12,
    });
    const reducedMotion = useMemo(() => typeof window !== "undefined" && window.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true, []);
    const indexById = useMemo(() => new Map(rows.map((row, index) => [row.id, index])), [rows]);

    useImperativeHandle(
      ref,
      () => ({
        reveal(id) {
          const index = indexById.get(id);
          if (index === undefined) return;
          if (virtual) virtualizer.scrollToIndex(index, { align: "auto" });
          else rowElement(scroller.current, id)?.scrollIntoView?.({ block: "nearest", behavior: reducedMotion ? "auto" : "smooth" });
        },
      }),
      [indexById, virtual, virtualizer, reducedMotion],
    );

    // The current row takes the focus once it is rendered, also when it comes into the window by scrolling.
    useEffect(() => {
      if (currentId === undefined || !props.focusCurrent) return;
      const element = rowElement(scroller.current, currentId);
      if (element && document.activeElement !== element && scroller.current?.contains(document.activeElement) !== false) element.focus({ preventScroll: true });
    });

    const items = virtual ? virtualizer.getVirtualItems() : rows.map((_, index) => ({ index, start: index * ROW_HEIGHT }));
    // A list, not a list box: its rows hold buttons, and each row's check box says whether it is selected.
    return (
      <div className="review-list" ref={scroller} role="list" aria-label={props.label}>
        {props.empty ?? (
          <div style={virtual ? { height: virtualizer.getTotalSize(), position: "relative" } : undefined}>
            {items.map((item) => {
              const row = rows[item.index]!;
              return (
                <div
                  key={row.id}
                  style={
                    virtual
                      ? { position: "absolute", top: 0, left: 0, right: 0, height: ROW_HEIGHT, transform: `translateY(${item.start}px)` }
                      : { height: ROW_HEIGHT }
                  }
                >
                  <OperationRowView
                    row={row}
                    current={row.id === currentId}
                    selected={props.selected.has(row.id)}
                    disabled={props.disabled}
                    displayRoot={props.displayRoot}
                    conflictCodes={props.conflictsByRow.get(row.id)}
                    inlineEditing={props.inlineEditingId === row.id}
                    actions={props.actions}
                  />
                </div>
              );
            })}
          </div>
        )}
      </div>
    );
  }),
);

interface RowViewProps {
  row: OperationRow;
  current: boolean;
  selected: boolean;
  disabled: boolean;
  displayRoot: string;
  conflictCodes: readonly string[] | undefined;
  inlineEditing: boolean;
  actions: RowActions;
}

const OperationRowView = memo(function OperationRowView(props: RowViewProps) {
  const { row, actions } = props;
  const t = useScopedTranslator("app.organizeFiles");
  const shown = displayedPathOf(row);
  const name = effectiveName(row);
  const folder = relativePath(parentFolder(shown), props.displayRoot);
  return (
    <div
      className={`review-row review-row-${row.status}${props.current ? " review-row-current" : ""}${props.selected ? " review-row-selected" : ""}${props.inlineEditing ? " review-row-editing" : ""}`}
      role="listitem"
      aria-current={props.current ? "true" : undefined}
      tabIndex={props.current ? 0 : -1}
      data-row-id={row.id}
      data-testid="organize-row"
      onClick={() => actions.click(row.id)}
      onKeyDown={(event) => {
        if ((event.target as HTMLElement) !== event.currentTarget) return;
        if (event.key === " ") {
          event.preventDefault();
          event.stopPropagation();
          actions.space(row.id);
        }
      }}
    >
      <input type="checkbox" aria-label={t("row.select", { name })} checked={props.selected} onClick={(e) => e.stopPropagation()} onChange={() => actions.toggleSelected(row.id)} />
      <span className="review-status-mark" title={t(`status.${row.status}`)}>
        {STATUS_MARK[row.status]}
      </span>
      <span className="review-icon" aria-hidden="true">
        {iconFor(row)}
      </span>
      <div className="review-row-text">
        {props.inlineEditing ? (
          <InlineDestinationEditor row={row} displayRoot={props.displayRoot} onSave={(path) => actions.inlineSave(row.id, path)} onCancel={actions.inlineCancel} />
        ) : (
          <span className="review-row-name" title={shown} data-testid="organize-row-name">
            {name}
          </span>
        )}
        {!props.inlineEditing && <span className="review-row-sub">
          {(row.operationType === "move" || row.operationType === "rename") && <span>{t("row.from", { name: baseName(row.sourcePath) })}</span>}
          {folder !== "." && folder !== "" && folder !== name && <span className="review-row-folder">{folder}</span>}
        </span>}
      </div>
      {row.blocked && (
        <span className="review-warning-mark" title={t("validation.incompleteFilenameRowHint")} role="img" aria-label={t("validation.incompleteFilenameRowHint")}>
          ⚠
        </span>
      )}
      {props.conflictCodes?.map((code) => (
        <span key={code} className="review-conflict-mark" title={t(code === "chainRename" ? "validation.moveRenameBatchRowHintChainRename" : "validation.moveRenameBatchRowHintDuplicateSource")}>
          ⇄
        </span>
      ))}
      {/* While the destination is edited inline the editor takes the row: Enter and Escape end it. */}
      {!props.inlineEditing && <span className={`badge badge-${row.operationType}`}>{t(`operationType.${row.operationType}`)}</span>}
      {row.isEdited && !props.inlineEditing && <span className="badge badge-edited">{t("row.edited")}</span>}
      {row.inPlace && !props.inlineEditing && (
        <span className="badge badge-in-place" data-testid="organize-row-in-place">
          {t("row.alreadyInPlace")}
        </span>
      )}
      {!props.disabled && !props.inlineEditing && (
        <span className="review-row-actions" onClick={(e) => e.stopPropagation()}>
          {row.status === "pending" && (
            <>
              <ReasonTooltip reason={row.blocked ? t("validation.acceptTooltip") : null}>
                <button type="button" disabled={row.blocked} onClick={() => actions.accept(row.id)}>
                  {t("row.accept")}
                </button>
              </ReasonTooltip>
              <button type="button" onClick={() => actions.dismiss(row.id)}>
                {t("row.dismiss")}
              </button>
            </>
          )}
          {row.status !== "pending" && (
            <button type="button" onClick={() => actions.undo(row.id)}>
              {t("row.undo")}
            </button>
          )}
          {row.status !== "dismissed" && !isDeletion(row.operationType) && (
            <button type="button" onClick={() => actions.editInline(row.id)} aria-label={t("row.editDestination")} title={t("row.editDestination")}>
              ✎
            </button>
          )}
        </span>
      )}
    </div>
  );
});

function InlineDestinationEditor({ row, displayRoot, onSave, onCancel }: { row: OperationRow; displayRoot: string; onSave(path: string): void; onCancel(): void }) {
  const t = useScopedTranslator("app.organizeFiles");
  const before = row.editedDestinationPath ?? row.destinationPath;
  const initial = destinationEditText(before, row.sourcePath, displayRoot);
  const [text, setText] = useState(initial.value);
  const save = () => {
    const path = destinationFromEdit(text, initial.lockedExtension, displayRoot, before);
    if (path === undefined) onCancel();
    else onSave(path);
  };
  return (
    <span className="inline-destination" onClick={(e) => e.stopPropagation()}>
      <input
        type="text"
        autoFocus
        value={text}
        aria-label={t("row.editDestination")}
        data-testid="organize-inline-destination"
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            e.stopPropagation();
            save();
          } else if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            onCancel();
          }
        }}
      />
      {initial.lockedExtension && <span className="locked-extension">{initial.lockedExtension}</span>}
      <button type="button" onClick={save}>
        {t("row.save")}
      </button>
      <button type="button" onClick={onCancel}>
        {t("row.cancel")}
      </button>
    </span>
  );
}
