// The review of a picked folder before anything of it is processed.

import * as Dialog from "@radix-ui/react-dialog";
import { useRef, useState } from "react";

import { useTranslator } from "../core/languages";
import { FilePathLink, type PathKind } from "../core/paths";
import { reviewModel } from "./panel_model";
import type { PendingScan } from "./state";
import "./file_bank.css";

export interface FolderReviewDialogProps {
  pendingScan: PendingScan | undefined;
  onToggleSubfolders(include: boolean): Promise<void>;
  onProcess(): Promise<unknown>;
  onCancel(): void;
  onOpenPath?: (path: string, kind: PathKind) => void;
  /** Texts of a view with its own wording for the review; the file bank's own otherwise. */
  texts?: { title: string; description: string; process: string; cancel: string };
  /** Where the focus goes on closing when the control that opened the review can no longer take it. */
  focusAfter?: () => HTMLElement | null | undefined;
}

// The control that had the focus when the review opened, if it can take it back: a control disabled
// meanwhile (the picker's button while the folder was read) or gone cannot.
function canTakeFocus(element: Element | null): element is HTMLElement {
  return element instanceof HTMLElement && element.isConnected && element !== document.body && !element.matches(":disabled");
}

const NONE = "—";

export function FolderReviewDialog({ pendingScan, onToggleSubfolders, onProcess, onCancel, onOpenPath, texts, focusAfter }: FolderReviewDialogProps) {
  const t = useTranslator();
  const [busy, setBusy] = useState(false);
  const opener = useRef<Element | null>(null);
  if (pendingScan === undefined) return null;
  const model = reviewModel(pendingScan);

  const run = async (work: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog.Root
      open
      onOpenChange={(open) => {
        // Closing in any way but Process cancels the review.
        if (!open && !busy) onCancel();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-backdrop" />
        <Dialog.Content
          className="dialog file-bank-dialog folder-review"
          onOpenAutoFocus={() => {
            opener.current = document.activeElement;
          }}
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            const target = canTakeFocus(opener.current) ? opener.current : focusAfter?.();
            target?.focus();
          }}
        >
          <Dialog.Title>{texts?.title ?? t("folderScan.title")}</Dialog.Title>
          <Dialog.Description>{texts?.description ?? t("folderScan.description")}</Dialog.Description>
          <p>
            <FilePathLink path={pendingScan.localPath} kind="directory" {...(onOpenPath !== undefined ? { onOpen: onOpenPath } : {})} />
          </p>
          <ul className="folder-review-counts">
            <li>{t("folderScan.included", { count: model.included })}</li>
            <li>{t("folderScan.excluded", { count: model.excluded })}</li>
            <li>{t("folderScan.skippedBySidecars", { count: model.skippedBySidecars })}</li>
            <li>{t("folderScan.needProcessing", { count: model.needProcessing })}</li>
          </ul>
          <dl>
            <dt>{t("folderScan.includedByExtension")}</dt>
            <dd>{model.includedByExtension ?? NONE}</dd>
            <dt>{t("folderScan.excludedByExtension")}</dt>
            <dd>{model.excludedByExtension ?? NONE}</dd>
          </dl>
          <label>
            <input
              type="checkbox"
              checked={pendingScan.includeSubfolders}
              disabled={busy}
              onChange={(event) => {
                const include = event.target.checked;
                void run(() => onToggleSubfolders(include));
              }}
            />{" "}
            {t("folderScan.includeSubfolders")}
          </label>
          <div className="dialog-actions">
            <button type="button" disabled={busy} onClick={onCancel}>
              {texts?.cancel ?? t("folderScan.cancel")}
            </button>
            <button type="button" className="primary" disabled={busy} onClick={() => void run(onProcess)}>
              {texts?.process ?? t("folderScan.process")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
