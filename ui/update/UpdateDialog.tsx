// The offer of a newer version: checked once per start of the page (and again when a change of
// language rebuilds the views), shown with its release notes, installed and restarted on "Update".

import * as Dialog from "@radix-ui/react-dialog";
import { lazy, Suspense, useEffect, useRef, useState } from "react";

import { PlainMarkdown } from "../markdown/PlainMarkdown";
import { useScopedTranslator } from "../core/languages";
import { RenderBoundary } from "../core/ui/render_boundary";
import { shellUpdater, type UpdaterApi } from "./updater";
import { useUpdate } from "./use_update";
import "./update.css";

// The Markdown renderer loads with the first offer that has notes, not with the page.
const ReleaseNotes = lazy(() => import("./ReleaseNotes").then((m) => ({ default: m.ReleaseNotes })));

/** Versions the user put off with "Later": not offered again until the next start. */
const postponed = new Set<string>();

export function forgetPostponedUpdates(): void {
  postponed.clear();
}

const CLEAR_AFTER_CLOSE_MS = 250;

function UpdateIcon() {
  return (
    <svg className="update-icon" viewBox="0 0 24 24" width="28" height="28" aria-hidden="true">
      <circle cx="12" cy="12" r="11" fill="var(--accent)" />
      <path d="M12 6v9m-4-4 4 4 4-4M7 18h10" fill="none" stroke="var(--accent-foreground)" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

export function UpdateDialog({ updater = shellUpdater }: { updater?: UpdaterApi }) {
  const t = useScopedTranslator("app.update");
  const { update, isDownloading, checkForUpdates, downloadAndInstall, clear } = useUpdate(updater);
  const [open, setOpen] = useState(false);
  const [installing, setInstalling] = useState(false);
  const checked = useRef(false);
  const pendingClear = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    if (checked.current) return;
    checked.current = true;
    void checkForUpdates();
  }, [checkForUpdates]);

  useEffect(() => {
    if (update !== null && !postponed.has(update.version)) setOpen(true);
  }, [update]);

  useEffect(() => () => clearTimeout(pendingClear.current), []);

  const later = () => {
    if (update !== null) postponed.add(update.version);
    setOpen(false);
    clearTimeout(pendingClear.current);
    pendingClear.current = setTimeout(clear, CLEAR_AFTER_CLOSE_MS);
  };

  const install = async () => {
    setInstalling(true);
    try {
      await downloadAndInstall();
    } finally {
      setInstalling(false);
    }
  };

  const busy = installing || isDownloading;
  if (update === null) return null;
  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        // The escape key or a click outside acts as "Later", except while the update installs.
        if (!next && !busy) later();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-backdrop" />
        <Dialog.Content className="dialog update-dialog" data-testid="update-dialog">
          <div className="update-heading">
            <UpdateIcon />
            <div>
              <Dialog.Title>{t("title")}</Dialog.Title>
              <Dialog.Description className="update-version">{update.version}</Dialog.Description>
            </div>
          </div>
          {update.body !== undefined && (
            // Notes that fail to load or to render stay readable as text; the offer itself is unharmed.
            <RenderBoundary
              region="update-notes"
              resetKey={update.body}
              fallback={
                <div className="update-notes" data-testid="update-notes">
                  <PlainMarkdown text={update.body} />
                </div>
              }
            >
              <Suspense fallback={null}>
                <ReleaseNotes markdown={update.body} />
              </Suspense>
            </RenderBoundary>
          )}
          <div className="dialog-actions">
            <button type="button" disabled={busy} onClick={later}>
              {t("later")}
            </button>
            <button type="button" className="primary" disabled={busy} onClick={() => void install()}>
              {busy ? t("updating") : t("update")}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
