// Hooks a conversation's shown file bank to the PDF edit runs: new outputs are added to it and shelved
// sources renamed in it, also for runs that completed while it was not shown.

import { useEffect, useRef, useState } from "react";

import { ORG_SETTINGS_UPDATED } from "../../../base/storage_names";
import { backend } from "../../../core/backend/client";
import { loadActiveOrgSettings } from "../../../core/orgs/org_settings";
import { listenUntilStopped } from "../../../bridge";
import { pdfEditExecutions, type PdfEditFileBank } from "./executions";

export function usePdfEditFileBank(conversationId: string, bank: PdfEditFileBank): void {
  const latest = useRef(bank);
  latest.current = bank;
  useEffect(
    () =>
      pdfEditExecutions.attachFileBank(conversationId, {
        updateFilePaths: (updates) => latest.current.updateFilePaths(updates),
        addPaths: (paths, options) => latest.current.addPaths(paths, options),
      }),
    [conversationId],
  );
}

/** The organisation's naming delimiter, for the names PDF edits give on collisions; none until read. */
export function useNamingDelimiter(orgId: string | null): string | undefined {
  const [delimiter, setDelimiter] = useState<{ orgId: string; value: string | undefined }>();
  useEffect(() => {
    if (orgId === null) return;
    let current = true;
    const load = () =>
      void loadActiveOrgSettings(backend(), orgId).then((row) => {
        const value = row?.["delimiter"];
        if (current) setDelimiter({ orgId, value: typeof value === "string" && value !== "" ? value : undefined });
      });
    load();
    const stop = listenUntilStopped(ORG_SETTINGS_UPDATED, load);
    return () => {
      current = false;
      stop();
    };
  }, [orgId]);
  return delimiter?.orgId === orgId ? delimiter.value : undefined;
}
