// "Save as PDF" with the "Prepared By" check box: one export at a time; a closed dialog ends silently,
// any other failure shows its text.

import { useRef, useState } from "react";

import { errorMessageOf, isDialogCancellation } from "../bridge";
import { backend } from "../core/backend/client";
import { useScopedTranslator } from "../core/languages";
import { type Organization } from "../core/orgs/organizations";
import { loadActiveOrgSettings } from "../core/orgs/org_settings";
import { useToast } from "../core/ui/toast";
import { buildExportDocumentOffThread } from "./export/export_document";
import { preparedByData, subDelimiterOf } from "./export/export_source";
import { saveAsPdf, type SaveRequest } from "./export/save_as_pdf";
import { suggestPdfFilename } from "./export/suggested_filename";

export interface SaveAsPdfButtonProps {
  /** The note's text at this moment. */
  currentText(): string;
  /** The active organisation, whose profile heads the document. */
  organization: Organization | undefined;
  /** Replaces the export for tests. */
  save?: (request: SaveRequest) => Promise<unknown>;
}

export function SaveAsPdfButton({ currentText, organization, save = saveAsPdf }: SaveAsPdfButtonProps) {
  const t = useScopedTranslator("app.markdownEditor");
  const toast = useToast();
  const [withHeader, setWithHeader] = useState(true);
  const [exporting, setExporting] = useState(false);
  const running = useRef(false);

  const start = async () => {
    if (running.current) return;
    running.current = true;
    setExporting(true);
    try {
      const settings = organization ? await loadActiveOrgSettings(backend(), organization.id) : null;
      const heading = t("preparedByHeader.heading");
      const saved = await save({
        suggestedFilename: suggestPdfFilename(currentText(), subDelimiterOf(settings)),
        dialogTitle: t("saveAsPdf"),
        buildHtml: async () =>
          buildExportDocumentOffThread(currentText(), withHeader ? { preparedBy: { data: await preparedByData(organization, settings), heading } } : {}),
      });
      // Where it went: the user may have picked the folder in a hurry.
      const path = typeof saved === "object" && saved !== null ? (saved as { path?: unknown }).path : undefined;
      toast({ title: t("pdfSaved"), ...(typeof path === "string" && path !== "" ? { description: t("pdfSavedTo", { path }) } : {}) });
    } catch (error) {
      if (!isDialogCancellation(error)) toast({ title: t("exportFailed"), description: errorMessageOf(error), variant: "destructive" });
    } finally {
      running.current = false;
      setExporting(false);
    }
  };

  return (
    <div className="save-as-pdf">
      <label className="save-as-pdf-header">
        <input type="checkbox" checked={withHeader} disabled={exporting} onChange={(event) => setWithHeader(event.target.checked)} />
        {t("preparedByHeader.checkboxLabel")}
      </label>
      <button type="button" className="primary" disabled={exporting} aria-busy={exporting} onClick={() => void start()}>
        {exporting && <span className="spinner spinner-inline" aria-hidden="true" />}
        {t("saveAsPdf")}
      </button>
    </div>
  );
}
