// The file bank above the chat input: a summary with a progress bar, Cancel outstanding with its
// confirmation, and the details in three groups.

import * as Dialog from "@radix-ui/react-dialog";
import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useMemo, useRef, useState } from "react";

import { useTranslator } from "../core/languages";
import { FilePathLink } from "../core/paths";
import type { PathKind } from "../core/paths";
import { useActivityClock } from "./activity_clock";
import { panelGroups, panelModel, type PanelIcon, type PanelSummary } from "./panel_model";
import type { FileBankFile, FileBankState } from "./state";
import type { TimerSource } from "../base/timers";
import "./file_bank.css";

export interface FileBankPanelProps {
  state: FileBankState;
  onRetry(path: string): void;
  onRemove(path: string): void;
  onCancelOutstanding(): void | Promise<void>;
  /** Opens or reveals a path; rows show plain paths without it. */
  onOpenPath?: (path: string, kind: PathKind) => void;
  /** The clock of the panel's activity indicators; the window's timers by default. */
  timers?: TimerSource;
}

/** Rows above this many are rendered as a virtual list. */
const VIRTUAL_FROM = 100;
const ROW_HEIGHT = 28;

function SummaryIcon({ icon }: { icon: PanelIcon }) {
  if (icon === "spinner") return <span className="spinner file-bank-activity" aria-hidden="true" />;
  const mark = icon === "error" ? "✕" : icon === "warning" ? "⚠" : "✓";
  return (
    <span className={`file-bank-icon-${icon}`} aria-hidden="true">
      {mark}
    </span>
  );
}

function SummaryText({ summary }: { summary: PanelSummary }) {
  const t = useTranslator();
  switch (summary.kind) {
    case "processing":
      return <span>{t("chat.fileBank.panel.processing", { completed: summary.completed, total: summary.total })}</span>;
    case "failed":
      return (
        <>
          <span>{t("chat.fileBank.panel.completed", { completed: summary.completed, total: summary.total })}</span>
          <span className="file-bank-failed-count">{t("chat.fileBank.panel.failed", { count: summary.failed })}</span>
        </>
      );
    case "incomplete":
      return <span>{t("chat.fileBank.panel.incomplete", { count: summary.count, total: summary.total })}</span>;
    case "ready":
      return <span>{t("chat.fileBank.panel.ready", { count: summary.count })}</span>;
  }
}

/** What a row may ask of the panel: the same functions for the panel's life, so that a row is rendered again only when its file changed. */
interface RowActions {
  retry(path: string): void;
  remove(path: string): void;
  open: ((path: string, kind: PathKind) => void) | undefined;
}

const FileRow = memo(function FileRow({ file, actions }: { file: FileBankFile; actions: RowActions }) {
  const t = useTranslator();
  let trailing;
  if (file.status === "failed") {
    trailing = (
      <>
        <span className="file-bank-icon-error" aria-hidden="true">
          ✕
        </span>
        <button type="button" onClick={() => actions.retry(file.localPath)}>
          {t("chat.fileBank.panel.retry")}
        </button>
      </>
    );
  } else if (file.status === "completed" && file.processingIncomplete === true) {
    trailing = (
      <span className="file-bank-icon-warning" title={t("chat.fileBank.panel.incompleteWarning")}>
        ⚠ <span className="file-bank-row-note">{t("chat.fileBank.panel.incompleteWarning")}</span>
      </span>
    );
  } else if (file.status === "completed" || file.status === "duplicate") {
    trailing = (
      <span className="file-bank-icon-ready" aria-hidden="true">
        ✓
      </span>
    );
  } else {
    trailing = (
      <>
        <span className="spinner file-bank-activity" aria-hidden="true" />
        <button type="button" onClick={() => actions.remove(file.localPath)}>
          {t("chat.fileBank.panel.remove")}
        </button>
      </>
    );
  }
  return (
    <>
      <FilePathLink path={file.localPath} mode="smart" kind="file" {...(actions.open !== undefined ? { onOpen: actions.open } : {})} />
      {file.status === "duplicate" && (
        <span className="file-bank-row-note">{t("chat.fileBank.panel.duplicateOf", { filename: file.canonicalFilename })}</span>
      )}
      {trailing}
    </>
  );
});

function VirtualRows({ files, actions }: { files: FileBankFile[]; actions: RowActions }) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: files.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 10,
  });
  return (
    <div ref={scroller} className="file-bank-rows" role="list">
      <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
        {virtualizer.getVirtualItems().map((item) => (
          <div
            key={files[item.index]!.localPath}
            role="listitem"
            className="file-bank-row"
            style={{ position: "absolute", top: 0, left: 0, right: 0, height: ROW_HEIGHT, transform: `translateY(${item.start}px)` }}
          >
            <FileRow file={files[item.index]!} actions={actions} />
          </div>
        ))}
      </div>
    </div>
  );
}

function FileGroup({ title, files, open, actions }: { title: string; files: FileBankFile[]; open: boolean; actions: RowActions }) {
  if (files.length === 0) return null;
  return (
    <details className="file-bank-group" open={open}>
      <summary>
        {title} ({files.length})
      </summary>
      {files.length >= VIRTUAL_FROM ? (
        <VirtualRows files={files} actions={actions} />
      ) : (
        <ul className="file-bank-rows">
          {files.map((file) => (
            <li key={file.localPath} className="file-bank-row">
              <FileRow file={file} actions={actions} />
            </li>
          ))}
        </ul>
      )}
    </details>
  );
}

export function FileBankPanel(props: FileBankPanelProps) {
  const t = useTranslator();
  const [showDetails, setShowDetails] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const panel = useRef<HTMLElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const canOpen = props.onOpenPath !== undefined;
  const actions = useMemo<RowActions>(
    () => ({
      retry: (path) => latest.current.onRetry(path),
      remove: (path) => latest.current.onRemove(path),
      open: canOpen ? (path, kind) => latest.current.onOpenPath?.(path, kind) : undefined,
    }),
    [canOpen],
  );
  const { state } = props;
  const model = useMemo(() => (state.entries.length === 0 ? undefined : panelModel(state)), [state]);
  // The groups are the bank's files again: made only while the details are shown.
  const groups = useMemo(() => (showDetails && model !== undefined ? panelGroups(state) : undefined), [showDetails, model, state]);
  useActivityClock(panel, model?.active === true, props.timers);
  if (model === undefined) return null;
  const all = model.processingCount + model.completedCount + model.failedCount;
  const completedShare = all === 0 ? 0 : (model.completedCount / all) * 100;
  const processingShare = all === 0 ? 0 : (model.processingCount / all) * 100;

  return (
    <section className="file-bank-panel" ref={panel}>
      <div className="file-bank-summary" role="status">
        <SummaryIcon icon={model.icon} />
        <SummaryText summary={model.summary} />
        {model.active && <span className="file-bank-percentage">{model.percentage}%</span>}
      </div>
      <div className="file-bank-bar" aria-hidden="true">
        <span className="file-bank-bar-completed" style={{ width: `${completedShare}%` }} />
        <span className="file-bank-bar-processing" style={{ width: `${processingShare}%` }} />
      </div>
      <div className="file-bank-actions">
        <button type="button" aria-expanded={showDetails} onClick={() => setShowDetails((shown) => !shown)}>
          {showDetails ? t("chat.fileBank.panel.hideDetails") : t("chat.fileBank.panel.showDetails")}
        </button>
        {model.active && (
          <Dialog.Root open={confirming} onOpenChange={setConfirming}>
            <Dialog.Trigger asChild>
              <button type="button" aria-label={t("chat.fileBank.panel.cancelOutstandingLabel")}>
                {t("chat.fileBank.panel.cancelOutstanding")}
              </button>
            </Dialog.Trigger>
            <Dialog.Portal>
              <Dialog.Overlay className="dialog-backdrop" />
              <Dialog.Content className="dialog file-bank-dialog">
                <Dialog.Title>{t("chat.fileBank.panel.confirmTitle")}</Dialog.Title>
                <Dialog.Description>{t("chat.fileBank.panel.confirmText", { count: model.processingCount })}</Dialog.Description>
                <div className="dialog-actions">
                  <Dialog.Close asChild>
                    <button type="button">{t("chat.fileBank.panel.keepProcessing")}</button>
                  </Dialog.Close>
                  <button
                    type="button"
                    className="primary"
                    onClick={() => {
                      setConfirming(false);
                      void props.onCancelOutstanding();
                    }}
                  >
                    {t("chat.fileBank.panel.stopProcessing")}
                  </button>
                </div>
              </Dialog.Content>
            </Dialog.Portal>
          </Dialog.Root>
        )}
      </div>
      {groups !== undefined && (
        <div className="file-bank-details">
          <FileGroup title={t("chat.fileBank.panel.groupProcessing")} files={groups.processing} open={model.active} actions={actions} />
          <FileGroup title={t("chat.fileBank.panel.groupFailed")} files={groups.failed} open={groups.failed.length > 0} actions={actions} />
          <FileGroup title={t("chat.fileBank.panel.groupCompleted")} files={groups.completed} open={false} actions={actions} />
        </div>
      )}
    </section>
  );
}
