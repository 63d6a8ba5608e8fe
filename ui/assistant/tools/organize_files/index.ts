// Registers `organize_files` with the page's defaults: the organisation's naming settings from the
// backend, plan checks through the native bridge under the conversation's grant, envelopes from `files`.

import { backend } from "../../../core/backend/client";
import { loadActiveOrgSettings } from "../../../core/orgs/org_settings";
import { captureFailure } from "../../../core/telemetry/capture_failure";
import { generateFsPlan, getGrantToken, isDialogCancellation } from "../../../bridge";
import { namingSettingsFromRow } from "../../../domain/naming";
import { assistantTools } from "../registry";
import { createOrganizeFilesTool } from "./organize_tool";
import { backendEnvelopeFetcher } from "../../../organize/proposals/sidecar_envelopes";

assistantTools.register("organize_files", (context) =>
  createOrganizeFilesTool({
    conversationId: context.conversationId,
    fileBankState: context.fileBankState,
    getOrgSettings: async () => {
      const orgId = context.orgId?.() ?? null;
      if (orgId === null) return undefined;
      const row = await loadActiveOrgSettings(backend(), orgId);
      return row === null ? undefined : namingSettingsFromRow(row);
    },
    generateFsPlan: (request) => generateFsPlan(request, getGrantToken(context.conversationId) ?? ""),
    fetchSidecarEnvelopes: backendEnvelopeFetcher(backend),
    report: (error, subaction) =>
      captureFailure(error, {
        feature: "agent",
        action: "tool-call",
        predicate: (e) => !isDialogCancellation(e),
        extraTags: { agent_tool: "organize_files", agent_tool_subaction: subaction },
      }),
  }),
);

export { createOrganizeFilesTool, runOrganizeFiles, type OrganizeToolDependencies } from "./organize_tool";
export { isReadyOrganizeResult, summarizeOrganizeResult, type OrganizeToolResult } from "./tool_result";
export { ORGANIZE_FILES_TOOL } from "./schema";
