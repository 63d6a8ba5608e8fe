// The end of every settings form: its error and, for those who may change it, the save button. A save's
// success is the page's notice alone.

import { useTranslator } from "../core/languages";

interface SaveFooterProps {
  error: string | null;
  readOnly: boolean;
  saving: boolean;
  /** Further reasons the form cannot be saved now (an invalid field). */
  blocked?: boolean;
  saveLabel: string;
}

export function SaveFooter({ error, readOnly, saving, blocked = false, saveLabel }: SaveFooterProps) {
  const tAll = useTranslator();
  return (
    <>
      {error !== null && (
        <p className="settings-error" role="alert">
          {error}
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
