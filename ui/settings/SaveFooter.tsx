// The end of every settings form: its error, its saved status and, for those who may change it, the save button.

import { useTranslator } from "../core/languages";

interface SaveFooterProps {
  error: string | null;
  status: string | null;
  readOnly: boolean;
  saving: boolean;
  /** Further reasons the form cannot be saved now (an invalid field). */
  blocked?: boolean;
  saveLabel: string;
}

export function SaveFooter({ error, status, readOnly, saving, blocked = false, saveLabel }: SaveFooterProps) {
  const tAll = useTranslator();
  return (
    <>
      {error !== null && (
        <p className="settings-error" role="alert">
          {error}
        </p>
      )}
      {status !== null && (
        <p className="settings-status" role="status">
          {status}
        </p>
      )}
      {!readOnly && (
        <button type="submit" className="primary" disabled={saving || blocked}>
          {saving ? tAll("app.settings.saving") : saveLabel}
        </button>
      )}
    </>
  );
}
