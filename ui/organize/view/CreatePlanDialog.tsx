// Creating a rename plan: pick files or a folder into the organize file bank, choose whether shelved files
// take part, and create one rename per file once every selected file is ready.

import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useMemo, useRef, useState } from "react";

import { baseName } from "../../base/paths";
import { backend } from "../../core/backend/client";
import { useScopedTranslator } from "../../core/languages";
import { useOpenPathInScope, type PathKind } from "../../core/paths";
import { FileBankPanel, FolderReviewDialog, type UseFileBankSessionResult } from "../../file-bank";
import type { FileBankState } from "../../file-bank/state";
import { buildReviewOperations } from "../proposals/rename_proposals";
import { backendEnvelopeFetcher } from "../proposals/sidecar_envelopes";
import { DEFAULT_NAMING_SETTINGS, type NamingSettings } from "../../domain/naming";
import { pathSafeNamingSettings } from "../plan";
import { addToSelection, createRenamePlan, selectionModel } from "./create_plan";
import type { OrganizePlanTabPayload } from "./organize_tabs";

export interface CreatePlanDialogProps {
  open: boolean;
  bank: UseFileBankSessionResult;
  settings: NamingSettings | undefined;
  scope: string;
  onClose(): void;
  /** Opens the plan; answers false when it could not (the dialog then stays). */
  onCreated(payload: OrganizePlanTabPayload): boolean;
}

const filePaths = (state: FileBankState) => state.entries.flatMap((entry) => entry.files.map((file) => file.localPath));

export function CreatePlanDialog({ open, bank, settings, scope, onClose, onCreated }: CreatePlanDialogProps) {
  const t = useScopedTranslator("app.organizeFiles.createPlan");
  const openPathInScope = useOpenPathInScope();
  const [selection, setSelection] = useState<string[]>([]);
  const [includeShelved, setIncludeShelved] = useState(false);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string>();
  const model = useMemo(() => selectionModel(selection, bank.state, includeShelved), [selection, bank.state, includeShelved]);
  const reviewOpen = bank.state.pendingScan !== undefined;
  const processing = bank.state.isProcessing || model.waiting;
  const latest = useRef(bank);
  latest.current = bank;

  const reset = () => {
    setSelection([]);
    setIncludeShelved(false);
    setError(undefined);
    setCreating(false);
  };
  useEffect(() => {
    if (!open) setError(undefined);
  }, [open]);

  const pickFiles = async () => {
    const before = new Set(filePaths(latest.current.getLatestState()));
    await bank.handleAddFiles();
    const added = filePaths(latest.current.getLatestState()).filter((path) => !before.has(path));
    setSelection((current) => addToSelection(current, added));
  };

  const processFolder = async () => {
    const scan = latest.current.getLatestState().pendingScan;
    const included = scan?.includedFiles.map((row) => row.path) ?? [];
    await bank.confirmScan();
    setSelection((current) => addToSelection(current, included));
  };

  const create = async () => {
    if (model.included.length === 0) {
      setError(t("noFilesSelected"));
      return;
    }
    setCreating(true);
    setError(undefined);
    try {
      const naming = pathSafeNamingSettings(settings ?? DEFAULT_NAMING_SETTINGS);
      const fetchEnvelopes = backendEnvelopeFetcher(backend);
      const payload = await createRenamePlan(model.included, latest.current.getLatestState(), {
        buildReviewOperations: (operations, state) => buildReviewOperations(operations, state, naming, fetchEnvelopes),
        newId: () => crypto.randomUUID(),
      });
      if (onCreated(payload)) {
        reset();
        onClose();
      } else {
        setCreating(false);
      }
    } catch (failure) {
      console.warn("[organize] creating a plan failed", failure);
      setError(t("createFailed"));
      setCreating(false);
    }
  };

  const cancel = () => {
    void bank.cancelOutstanding();
    reset();
    onClose();
  };

  const createDisabled = creating || reviewOpen || model.included.length === 0 || processing;
  const openPath = (path: string, kind: PathKind) => openPathInScope(scope, path, kind);

  return (
    <>
      <Dialog.Root open={open && !reviewOpen} onOpenChange={(next) => !next && !reviewOpen && cancel()}>
        <Dialog.Portal>
          <Dialog.Overlay className="dialog-backdrop" />
          <Dialog.Content className="dialog create-plan-dialog" aria-describedby="create-plan-description">
            <Dialog.Title>{t("title")}</Dialog.Title>
            <Dialog.Description id="create-plan-description">{t("description")}</Dialog.Description>
            <div className="create-plan-pickers">
              <button type="button" onClick={() => void pickFiles()} disabled={!bank.fileBankEnabled || creating} data-testid="organize-select-files">
                {t("selectFiles")}
              </button>
              <button type="button" onClick={() => void bank.handleAddFolder()} disabled={!bank.fileBankEnabled || creating} data-testid="organize-select-folder">
                {t("selectFolder")}
              </button>
            </div>
            <label className="create-plan-shelved">
              <input type="checkbox" checked={includeShelved} onChange={(e) => setIncludeShelved(e.target.checked)} />
              <span>
                {t("includeShelvedFiles")}
                <small className="muted"> {t("includeShelvedFilesDescription")}</small>
              </span>
            </label>
            <p data-testid="organize-selected-count">{t("selectedCount", { count: model.included.length })}</p>
            {model.shelvedExcluded > 0 && <p className="muted">{t("shelvedExcludedCount", { count: model.shelvedExcluded })}</p>}
            {model.failedExcluded > 0 && <p className="muted">{t("failedExcludedCount", { count: model.failedExcluded })}</p>}
            {model.listed.length > 0 && (
              <ul className="create-plan-list">
                {model.listed.map(({ path, marker }) => (
                  <li key={path}>
                    <span title={path}>{baseName(path)}</span>
                    {marker === "shelved" && <span className="muted"> {t("shelvedMarker")}</span>}
                    {marker === "failed" && <span className="muted"> {t("failedMarker")}</span>}
                    <button type="button" className="link-button" onClick={() => setSelection((current) => current.filter((p) => p !== path))}>
                      {t("remove")}
                    </button>
                  </li>
                ))}
              </ul>
            )}
            {processing && model.included.length > 0 && <p className="muted">{t("processingFiles")}</p>}
            {error && (
              <p className="form-error" role="alert">
                {error}
              </p>
            )}
            {bank.state.entries.length > 0 && (
              <FileBankPanel
                state={bank.state}
                onRetry={(path) => void bank.retryEntry(path)}
                onRemove={(path) => void bank.removeEntry(path)}
                onCancelOutstanding={bank.cancelOutstanding}
                onOpenPath={openPath}
              />
            )}
            <div className="dialog-actions">
              <button type="button" onClick={cancel}>
                {t("cancel")}
              </button>
              <button type="button" className="primary" disabled={createDisabled} onClick={() => void create()} data-testid="organize-create-confirm">
                {creating ? t("preparingPlan") : processing && model.included.length > 0 ? t("createWaitingProcessing") : t("create")}
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
      {open && (
        <FolderReviewDialog
          pendingScan={bank.state.pendingScan}
          onToggleSubfolders={bank.toggleSubfolders}
          onProcess={processFolder}
          onCancel={bank.cancelScan}
          onOpenPath={openPath}
          texts={{ title: t("folderReview.title"), description: t("folderReview.description"), process: t("folderReview.process"), cancel: t("cancel") }}
        />
      )}
    </>
  );
}
