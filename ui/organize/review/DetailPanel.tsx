// The detail panel of the current operation: its paths as folder trees, its alerts, the destination and
// metadata editors and the operation's own actions.

import { useState } from "react";

import { baseName } from "../../base/paths";
import { useScopedTranslator } from "../../core/languages";
import { FilePathLink, type PathKind } from "../../core/paths";
import { ReasonTooltip } from "../../core/ui/reason_tooltip";
import { RenameMetadataEditor, type EditorControls } from "../rename-editor/RenameMetadataEditor";
import { fieldLabel } from "../rename-editor/editor_state";
import { detailAlertFor } from "./detail_alert";
import { destinationEditText, destinationFromEdit } from "./destination_edit";
import { folderChainOf, isDeletion } from "./plan_paths";
import type { OperationRow } from "./review_types";
import { displayedPathOf } from "./rows";
import { usePlanReview } from "./use_plan_review";

interface DetailPanelProps {
  row: OperationRow;
  review: ReturnType<typeof usePlanReview>;
  editing: boolean;
  editorControls: React.MutableRefObject<EditorControls | null>;
  onStartEdit(): void;
  onStopEdit(): void;
  onEditorDirty(dirty: boolean): void;
  onClose(): void;
  /** Opens a folder the panel shows, under the plan's grant. */
  openFolder(path: string, kind: PathKind): void;
}

export function DetailPanel({ row, review, editing, editorControls, onStartEdit, onStopEdit, onEditorDirty, onClose, openFolder }: DetailPanelProps) {
  const t = useScopedTranslator("app.organizeFiles");
  const tLabel = useScopedTranslator("app.organizeFiles.metadataFieldLabels");
  const [canSave, setCanSave] = useState(false);
  const breakdown = row.editedNameBreakdown ?? row.nameBreakdown;
  const deletion = isDeletion(row.operationType);
  const alert = row.operationType === "rename" && row.blocked && row.status !== "dismissed" && !editing ? detailAlertFor(row.issues) : undefined;
  const fields = alert?.missingFields.map((field) => fieldLabel(field, row.metadataType, (f) => tLabel(f as never))).join(", ") ?? "";
  const alertTitle = alert ? (alert.key === "filenameIncomplete" ? t("validation.filenameIncompleteLabel") : t(`validation.${alert.key}Title` as never)) : "";
  const alertBody = alert ? (alert.key === "filenameIncomplete" ? t("validation.detailFilenameIncompleteBody") : t(`validation.${alert.key}Body` as never, { fields })) : "";
  const destination = row.editedDestinationPath ?? row.destinationPath;
  const inlinePath = destinationEditText(destination, row.sourcePath, review.displayRoot);

  return (
    <aside className="review-detail" aria-label={t("detail.title")}>
      <header>
        <h3>{t("detail.title")}</h3>
        <button type="button" onClick={onClose} aria-label={t("detail.close")}>
          ×
        </button>
      </header>
      {deletion ? (
        <div className="detail-section">
          {row.status === "pending" && (
            <div className="detail-alert detail-alert-danger" role="alert">
              <strong>{t("detail.deleteWarningTitle")}</strong>
              <p>{t("detail.deleteWarningDescription")}</p>
            </div>
          )}
          <p className="detail-path" data-testid="organize-delete-path">
            {displayedPathOf(row)}
          </p>
        </div>
      ) : editing && breakdown ? (
        <RenameMetadataEditor
          breakdown={breakdown}
          settings={review.settings}
          destinationPath={destination}
          sourceName={baseName(row.sourcePath)}
          kind={row.metadataType}
          snapshot={row.renameCompletenessSnapshot}
          onSave={(result) => {
            review.editDestination(row.id, result.path, result.breakdown, row.metadataType);
            onStopEdit();
          }}
          onCancel={onStopEdit}
          onDirtyChange={onEditorDirty}
          onControls={(controls) => {
            editorControls.current = controls;
            if (controls.canSave !== canSave) setCanSave(controls.canSave);
          }}
        />
      ) : editing ? (
        <PanelDestinationEditor row={row} initial={inlinePath} displayRoot={review.displayRoot} destination={destination} onSave={(path) => {
          review.editDestination(row.id, path);
          onStopEdit();
        }} onCancel={onStopEdit} />
      ) : (
        <div className="detail-section">
          {alert && (
            <div className="detail-alert" role="alert">
              <strong>{alertTitle}</strong>
              <p>{alertBody}</p>
              {breakdown && (
                <button type="button" onClick={onStartEdit}>
                  {t("detail.editMetadata")}
                </button>
              )}
            </div>
          )}
          {row.operationType === "move" ? (
            <div className="detail-trees">
              <PathTree label={t("detail.source")} path={row.sourcePath} other={destination} displayRoot={review.displayRoot} onOpen={openFolder} />
              <PathTree label={t("detail.destination")} path={destination} other={row.sourcePath} displayRoot={review.displayRoot} onOpen={openFolder} />
            </div>
          ) : row.operationType === "rename" ? (
            <dl>
              <dt>{t("detail.oldName")}</dt>
              <dd>{baseName(row.sourcePath)}</dd>
              <dt>{t("detail.newName")}</dt>
              <dd data-testid="organize-detail-new-name">{baseName(destination)}</dd>
            </dl>
          ) : (
            <dl>
              <dt>{t("detail.proposedPath")}</dt>
              <dd>{destination}</dd>
            </dl>
          )}
          {!review.disabled && row.status !== "dismissed" && (
            <button type="button" onClick={onStartEdit} data-testid="organize-detail-edit">
              {row.operationType === "move" && !breakdown
                ? t("detail.changeDestinationFolder")
                : breakdown
                  ? t("detail.editMetadata")
                  : row.operationType === "rename"
                    ? t("detail.editFilename")
                    : t("detail.edit")}
            </button>
          )}
        </div>
      )}
      {!review.disabled && (
        <footer className="detail-footer">
          {editing && breakdown ? (
            <>
              <button type="button" className="primary" disabled={!canSave} onClick={() => editorControls.current?.save()} data-testid="organize-editor-save">
                {t("detail.save", { shortcut: "Enter" })}
              </button>
              <button type="button" onClick={() => editorControls.current?.cancel()}>
                {t("detail.discard", { shortcut: "Esc" })}
              </button>
            </>
          ) : editing ? null : deletion && row.status === "pending" ? (
            <>
              <button type="button" className="danger" onClick={() => void review.acceptOne(row)}>
                {t("detail.confirmDelete")}
              </button>
              <button type="button" onClick={() => review.setStatus([row.id], "dismissed")}>
                {t("detail.keepFile")}
              </button>
            </>
          ) : row.status === "pending" ? (
            <>
              <ReasonTooltip reason={row.blocked ? t("validation.acceptTooltip") : null}>
                <button type="button" disabled={row.blocked} onClick={() => void review.acceptOne(row)}>
                  {t("detail.accept", { shortcut: "Y" })}
                </button>
              </ReasonTooltip>
              <button type="button" onClick={onStartEdit}>
                {t("detail.editShortcut", { shortcut: "E" })}
              </button>
              <button type="button" onClick={() => review.setStatus([row.id], "dismissed")}>
                {t("detail.dismiss", { shortcut: "N" })}
              </button>
            </>
          ) : (
            <button type="button" onClick={() => review.setStatus([row.id], "pending")}>
              {t("detail.undo", { shortcut: "U" })}
            </button>
          )}
        </footer>
      )}
      <KeyboardHelp />
    </aside>
  );
}

function PanelDestinationEditor(props: {
  row: OperationRow;
  initial: { value: string; lockedExtension: string };
  displayRoot: string;
  destination: string;
  onSave(path: string): void;
  onCancel(): void;
}) {
  const t = useScopedTranslator("app.organizeFiles");
  const [text, setText] = useState(props.initial.value);
  const save = () => {
    const path = destinationFromEdit(text, props.initial.lockedExtension, props.displayRoot, props.destination);
    if (path === undefined) props.onCancel();
    else props.onSave(path);
  };
  return (
    <div className="detail-section">
      <label>
        {t("detail.destination")}
        <span className="inline-destination">
          <input
            type="text"
            autoFocus
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                save();
              } else if (e.key === "Escape") {
                e.preventDefault();
                props.onCancel();
              }
            }}
          />
          {props.initial.lockedExtension && <span className="locked-extension">{props.initial.lockedExtension}</span>}
        </span>
      </label>
      <div className="detail-footer">
        <button type="button" className="primary" onClick={save}>
          {t("detail.save", { shortcut: "Enter" })}
        </button>
        <button type="button" onClick={props.onCancel}>
          {t("detail.discard", { shortcut: "Esc" })}
        </button>
      </div>
    </div>
  );
}

/**
 * One folder path as a tree, one row per component. A component that differs from the other path at the
 * same depth is marked as changed; the others are links that open that folder. Closing a folder hides
 * what lies below it.
 */
function PathTree({ label, path, other, displayRoot, onOpen }: { label: string; path: string; other: string; displayRoot: string; onOpen(path: string, kind: PathKind): void }) {
  const [closed, setClosed] = useState<ReadonlySet<number>>(new Set());
  const chain = folderChainOf(path, displayRoot);
  const otherChain = folderChainOf(other, displayRoot);
  const firstClosed = chain.findIndex((_, index) => closed.has(index));
  const shown = firstClosed < 0 ? chain : chain.slice(0, firstClosed + 1);
  const toggle = (index: number) =>
    setClosed((before) => {
      const next = new Set(before);
      if (next.has(index)) next.delete(index);
      else next.add(index);
      return next;
    });
  return (
    <div className="path-tree" role="group" aria-label={label}>
      <strong>{label}</strong>
      <ul>
        {shown.map((folder, index) => {
          const changed = otherChain[index]?.name !== folder.name;
          const open = !closed.has(index);
          return (
            <li key={index} style={{ paddingLeft: index * 12 }} className={changed ? "path-changed" : undefined} data-testid="path-tree-folder">
              <button type="button" className="link-button path-tree-toggle" aria-expanded={open} aria-label={folder.name} onClick={() => toggle(index)}>
                {open ? "▾" : "▸"}
              </button>{" "}
              {changed ? <span title={folder.path}>{folder.name}</span> : <FilePathLink path={folder.path} kind="directory" mode="filename" onOpen={onOpen} />}
            </li>
          );
        })}
        {firstClosed < 0 && <li style={{ paddingLeft: chain.length * 12 }}>{baseName(path)}</li>}
      </ul>
    </div>
  );
}

function KeyboardHelp() {
  const t = useScopedTranslator("app.organizeFiles.keyboard");
  return (
    <details className="keyboard-help">
      <summary>{t("title")}</summary>
      <ul>
        <li>{t("move")}</li>
        <li>{t("select")}</li>
        <li>{t("decide")}</li>
        <li>{t("acceptAll")}</li>
        <li>{t("apply")}</li>
        <li>{t("open")}</li>
      </ul>
    </details>
  );
}
