// Plans for the review tests and benchmarks, built the way the organise tool builds its rename proposals.

import { metadataFieldsFor } from "../domain/kinds/document_kinds";
import { DEFAULT_NAMING_SETTINGS, buildAvailableSegments, composeRenameProposal, destinationForBreakdown, type NamingSettings } from "../domain/naming";
import { identityFieldsFor } from "../domain/naming";
import { isEmptyValue } from "../domain/naming/metadata_values";
import type { OrganizeReviewOperation } from "../organize/review/review_types";

/** A rename of `sourcePath` composed from the kind and metadata, as the tool proposes it. */
export function renameProposal(
  sourcePath: string,
  kind: string,
  metadata: Record<string, unknown>,
  settings: NamingSettings = DEFAULT_NAMING_SETTINGS,
): OrganizeReviewOperation {
  const extension = /\.[^./]+$/.exec(sourcePath)?.[0]?.toLowerCase() ?? ".pdf";
  const proposal = composeRenameProposal(kind, metadata, 0.95, extension, settings);
  const breakdown = proposal.breakdown
    ? { ...proposal.breakdown, availableSegments: buildAvailableSegments(metadataFieldsFor(kind), metadata, settings, kind) }
    : undefined;
  const formName = typeof metadata["form_name"] === "string" ? metadata["form_name"] : undefined;
  return {
    operationType: "rename",
    sourcePath,
    destinationPath: breakdown ? (destinationForBreakdown(sourcePath, breakdown, settings, kind) ?? sourcePath) : sourcePath,
    ...(breakdown ? { nameBreakdown: breakdown } : {}),
    metadataType: kind,
    ...(kind === "tax_form"
      ? {
          renameCompletenessSnapshot: {
            ...(formName ? { form_name: formName } : {}),
            fieldPresent: Object.fromEntries(identityFieldsFor(formName).map((f) => [f, !isEmptyValue(metadata[f])])),
          },
        }
      : {}),
    ...(proposal.status !== "ok" && proposal.status !== "low_confidence" ? { proposeNameStatus: proposal.status } : {}),
  };
}

export const invoiceMetadata = (n: number) => ({
  vendor_name: `Vendor ${n}`,
  invoice_date: "2024-03-05",
  invoice_number: `INV-${n}`,
  total_amount: 100 + n,
});

/** A plan of `count` invoice renames under `root`. */
export function invoicePlan(root: string, count: number): OrganizeReviewOperation[] {
  return Array.from({ length: count }, (_, i) => renameProposal(`${root}/scan-${i}.pdf`, "invoice", invoiceMetadata(i)));
}
