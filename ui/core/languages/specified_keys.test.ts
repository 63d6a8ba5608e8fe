import { describe, expect, it } from "vitest";

import { messagesOf } from "./all_messages";
import { LOCALES } from "./locales";

// The catalogue keys the page is specified to use, by their full dotted names. Views, tests and the texts
// that travel as keys (settings errors, notices) rely on exactly these names.
const SPECIFIED_KEYS = [
  // app.markdownEditor
  "app.markdownEditor.editorLabel", "app.markdownEditor.preparedByHeader.checkboxLabel",
  "app.markdownEditor.preparedByHeader.heading", "app.markdownEditor.previewLabel", "app.markdownEditor.saveAsPdf",
  "app.markdownEditor.tablePickerDimensions", "app.markdownEditor.tablePickerLabel",
  "app.markdownEditor.tabs.defaultLabel", "app.markdownEditor.title", "app.markdownEditor.toolbar.indent",
  "app.markdownEditor.toolbar.table", "app.markdownEditor.toolbar.unindent",
  // app.organizeFiles
  "app.organizeFiles.bulkActions.hiddenWarning", "app.organizeFiles.bulkActions.selected",
  "app.organizeFiles.createPlan.create", "app.organizeFiles.createPlan.createFailed",
  "app.organizeFiles.createPlan.createWaitingProcessing", "app.organizeFiles.createPlan.creating",
  "app.organizeFiles.createPlan.description", "app.organizeFiles.createPlan.failedExcludedCount",
  "app.organizeFiles.createPlan.folderReview.description", "app.organizeFiles.createPlan.folderReview.process",
  "app.organizeFiles.createPlan.folderReview.title", "app.organizeFiles.createPlan.includeShelvedFiles",
  "app.organizeFiles.createPlan.includeShelvedFilesDescription", "app.organizeFiles.createPlan.noFilesSelected",
  "app.organizeFiles.createPlan.preparingPlan", "app.organizeFiles.createPlan.processingFiles",
  "app.organizeFiles.createPlan.selectFiles", "app.organizeFiles.createPlan.selectFolder",
  "app.organizeFiles.createPlan.selectedCount", "app.organizeFiles.createPlan.shelvedExcludedCount",
  "app.organizeFiles.createPlan.title", "app.organizeFiles.detail.changeDestinationFolder",
  "app.organizeFiles.detail.confirmDelete", "app.organizeFiles.detail.deleteWarningDescription",
  "app.organizeFiles.detail.deleteWarningTitle", "app.organizeFiles.detail.editFilename",
  "app.organizeFiles.detail.editMetadata", "app.organizeFiles.detail.keepFile", "app.organizeFiles.detail.title",
  "app.organizeFiles.emptyHint", "app.organizeFiles.emptyState.noMatches",
  "app.organizeFiles.emptyState.noOperations", "app.organizeFiles.errors.openFileFailed",
  "app.organizeFiles.execution.applying", "app.organizeFiles.execution.preparing",
  "app.organizeFiles.execution.progress", "app.organizeFiles.execution.toastFailureGeneric",
  "app.organizeFiles.execution.toastPartialFailure", "app.organizeFiles.execution.toastRolledBack",
  "app.organizeFiles.execution.toastSuccess", "app.organizeFiles.execution.toastTimedOut",
  "app.organizeFiles.execution.toastTimedOutPartial", "app.organizeFiles.footer.applyDisabledPending",
  "app.organizeFiles.location", "app.organizeFiles.metadata.availableFields",
  "app.organizeFiles.metadata.computedOutput", "app.organizeFiles.metadata.computedOutputEmpty",
  "app.organizeFiles.metadata.customPrefix", "app.organizeFiles.metadata.disableOverride",
  "app.organizeFiles.metadata.fieldType.computed", "app.organizeFiles.metadata.fieldType.currency",
  "app.organizeFiles.metadata.fieldType.date", "app.organizeFiles.metadata.fieldType.number",
  "app.organizeFiles.metadata.fieldType.text", "app.organizeFiles.metadata.fieldValueRequired",
  "app.organizeFiles.metadata.fieldsTitle", "app.organizeFiles.metadata.formNameNoMatches",
  "app.organizeFiles.metadata.noFieldsEnabled", "app.organizeFiles.metadata.overridePrefixActiveHint",
  "app.organizeFiles.metadata.overridePrefixHelpAriaLabel", "app.organizeFiles.metadata.overridePrefixHelpDetail",
  "app.organizeFiles.metadata.panelLabel", "app.organizeFiles.metadata.preview",
  "app.organizeFiles.metadata.previewIncompleteWarning", "app.organizeFiles.metadata.renameRequiredBadge",
  "app.organizeFiles.metadata.reorder.announcements.dragCancel",
  "app.organizeFiles.metadata.reorder.announcements.dragEnd",
  "app.organizeFiles.metadata.reorder.announcements.dragOver",
  "app.organizeFiles.metadata.reorder.announcements.dragStart",
  "app.organizeFiles.metadata.reorder.ariaRoleDescription", "app.organizeFiles.metadata.reorder.dragHandleAriaLabel",
  "app.organizeFiles.metadata.reorder.screenReaderInstructions", "app.organizeFiles.metadata.schedulePrefixResult",
  "app.organizeFiles.metadata.schedulePrefixUnresolvedStatus", "app.organizeFiles.metadata.selectFieldsInstruction",
  "app.organizeFiles.metadata.selectFieldsInstructionTaxForm", "app.organizeFiles.metadata.selectOptionPlaceholder",
  "app.organizeFiles.metadata.showAllFields", "app.organizeFiles.metadata.showFewerFields",
  "app.organizeFiles.metadataFieldLabels.beneficiary_name", "app.organizeFiles.metadataFieldLabels.college_name",
  "app.organizeFiles.metadataFieldLabels.entity_name", "app.organizeFiles.metadataFieldLabels.issuer_name",
  "app.organizeFiles.metadataFieldLabels.taxpayer_name",
  "app.organizeFiles.metadataFieldLabels.tuition_student_name", "app.organizeFiles.newTabDisabledNoOrg",
  "app.organizeFiles.noData", "app.organizeFiles.operations.accepted", "app.organizeFiles.operations.dismissed",
  "app.organizeFiles.operations.pending", "app.organizeFiles.operations.total",
  "app.organizeFiles.tabs.defaultLabel", "app.organizeFiles.tabs.planLabel", "app.organizeFiles.tabsAtCapacity",
  "app.organizeFiles.title", "app.organizeFiles.unsavedChanges.discard", "app.organizeFiles.unsavedChanges.message",
  "app.organizeFiles.unsavedChanges.stay", "app.organizeFiles.unsavedChanges.title",
  "app.organizeFiles.validation.acceptAllBlocked", "app.organizeFiles.validation.acceptBlocked",
  "app.organizeFiles.validation.acceptSelectedBlocked", "app.organizeFiles.validation.acceptTooltip",
  "app.organizeFiles.validation.applyBlocked", "app.organizeFiles.validation.applyBlockedChainRename",
  "app.organizeFiles.validation.applyBlockedDuplicateSource",
  "app.organizeFiles.validation.applyBlockedInvalidDestinationFilename",
  "app.organizeFiles.validation.applyBlockedMoveInvalidFilename",
  "app.organizeFiles.validation.applyBlockedRenameInvalidFilename",
  "app.organizeFiles.validation.detailFilenameIncompleteBody",
  "app.organizeFiles.validation.detailInvalidFilenameCharactersBody",
  "app.organizeFiles.validation.detailInvalidFilenameCharactersTitle",
  "app.organizeFiles.validation.detailRenameAndFilenameIncompleteBody",
  "app.organizeFiles.validation.detailRenameAndFilenameIncompleteTitle",
  "app.organizeFiles.validation.detailRenameMetadataIncompleteBody",
  "app.organizeFiles.validation.detailRenameMetadataIncompleteTitle",
  "app.organizeFiles.validation.detailUnresolvedScheduleAndFilenameAndMetadataBody",
  "app.organizeFiles.validation.detailUnresolvedScheduleAndFilenameAndMetadataTitle",
  "app.organizeFiles.validation.detailUnresolvedScheduleAndFilenameBody",
  "app.organizeFiles.validation.detailUnresolvedScheduleAndFilenameTitle",
  "app.organizeFiles.validation.detailUnresolvedScheduleAndMetadataBody",
  "app.organizeFiles.validation.detailUnresolvedScheduleAndMetadataTitle",
  "app.organizeFiles.validation.detailUnresolvedSchedulePrefixBody",
  "app.organizeFiles.validation.detailUnresolvedSchedulePrefixTitle",
  "app.organizeFiles.validation.filenameIncompleteLabel", "app.organizeFiles.validation.incompleteFilenameRowHint",
  "app.organizeFiles.validation.moveRenameBatchRowHintChainRename",
  "app.organizeFiles.validation.moveRenameBatchRowHintDuplicateSource",
  // app.settings
  "app.settings.dateFormat.ariaLabel", "app.settings.dateFormat.chunkFormatTitle",
  "app.settings.dateFormat.chunkLabels.year", "app.settings.dateFormat.instructions",
  "app.settings.dateFormat.previewLabel", "app.settings.naming.dateFormat.description",
  "app.settings.naming.dateFormat.label", "app.settings.naming.delimiter.description",
  "app.settings.naming.delimiter.label", "app.settings.naming.delimiterExample.label",
  "app.settings.naming.delimiterSelector.title", "app.settings.naming.delimiterSubdelimiterError",
  "app.settings.naming.description", "app.settings.naming.noActiveOrg", "app.settings.naming.readOnlyDescription",
  "app.settings.naming.save", "app.settings.naming.saveError", "app.settings.naming.saveSuccess",
  "app.settings.naming.subdelimiter.description", "app.settings.naming.subdelimiter.label",
  "app.settings.naming.title",
  // app.tabs
  "app.tabs.closeTab", "app.tabs.newTab", "app.tabs.newTabDisabledAtCapacity",
  // app.taxDocumentReceipt
  "app.taxDocumentReceipt.errors.folderRestoreFailed", "app.taxDocumentReceipt.errors.sameFolder",
  "app.taxDocumentReceipt.errors.yearOrderEqual", "app.taxDocumentReceipt.errors.yearOrderSwapped",
  "app.taxDocumentReceipt.folderScan.description", "app.taxDocumentReceipt.folderScan.process",
  "app.taxDocumentReceipt.folderScan.title", "app.taxDocumentReceipt.folderSlot.clearFolder",
  "app.taxDocumentReceipt.folderSlot.fileCount", "app.taxDocumentReceipt.folderSlot.pickFolder",
  "app.taxDocumentReceipt.folderSlot.replaceFolder", "app.taxDocumentReceipt.folderSlot.yearLabel",
  "app.taxDocumentReceipt.foldersSection.description", "app.taxDocumentReceipt.foldersSection.title",
  "app.taxDocumentReceipt.generateReport", "app.taxDocumentReceipt.noActiveOrg",
  "app.taxDocumentReceipt.processingFiles", "app.taxDocumentReceipt.report.blockedFailedFiles",
  "app.taxDocumentReceipt.report.blockedNoFileIds", "app.taxDocumentReceipt.report.blockedTooManyFiles",
  "app.taxDocumentReceipt.report.bothYearsColumn", "app.taxDocumentReceipt.report.copyFailed",
  "app.taxDocumentReceipt.report.copyReport", "app.taxDocumentReceipt.report.currentYearColumn",
  "app.taxDocumentReceipt.report.documentChangesColumnCount",
  "app.taxDocumentReceipt.report.documentChangesColumnEmpty", "app.taxDocumentReceipt.report.documentChangesEmpty",
  "app.taxDocumentReceipt.report.documentChangesSummaryAdded",
  "app.taxDocumentReceipt.report.documentChangesSummaryContinued",
  "app.taxDocumentReceipt.report.documentChangesSummaryIssuerChanged",
  "app.taxDocumentReceipt.report.documentChangesSummaryRemoved",
  "app.taxDocumentReceipt.report.documentChangesTitle", "app.taxDocumentReceipt.report.editReport",
  "app.taxDocumentReceipt.report.errorGeneric", "app.taxDocumentReceipt.report.errorTitle",
  "app.taxDocumentReceipt.report.followUpQuestionsEmpty", "app.taxDocumentReceipt.report.followUpQuestionsTitle",
  "app.taxDocumentReceipt.report.generatingDescription", "app.taxDocumentReceipt.report.generatingTitle",
  "app.taxDocumentReceipt.report.issuerChangedColumn", "app.taxDocumentReceipt.report.priorYearOnlyColumn",
  "app.taxDocumentReceipt.report.reportCopied", "app.taxDocumentReceipt.report.retry",
  "app.taxDocumentReceipt.report.title", "app.taxDocumentReceipt.report.warnings.failedFiles",
  "app.taxDocumentReceipt.report.warnings.followUpQuestionsUnavailable",
  "app.taxDocumentReceipt.report.warnings.missingSidecar", "app.taxDocumentReceipt.report.warnings.staleSidecar",
  "app.taxDocumentReceipt.report.warnings.unclassifiedFiles", "app.taxDocumentReceipt.report.warningsTitle",
  "app.taxDocumentReceipt.report.yearComparison", "app.taxDocumentReceipt.startOver",
  "app.taxDocumentReceipt.subtitle", "app.taxDocumentReceipt.tabs.defaultLabel", "app.taxDocumentReceipt.title",
  // app.update
  "app.update.checkFailed", "app.update.errorFallback", "app.update.errorToastTitle", "app.update.later",
  "app.update.title", "app.update.update", "app.update.updating",
  // chat.editPdf
  "chat.editPdf.preflight.noRootSelectedTitle", "chat.editPdf.preflight.validationFailedTitle",
  // chat.organize
  "chat.organize.acceptedDismissed", "chat.organize.buildingPlan", "chat.organize.completed", "chat.organize.failed",
  "chat.organize.filesIdentifiedSoFar", "chat.organize.manualTakeover", "chat.organize.manualTakeoverDescription",
  "chat.organize.manualTakeoverTitle", "chat.organize.openOrganizeFiles", "chat.organize.planReviewedTitle",
  "chat.organize.preflight.noRootSelectedTitle", "chat.organize.preflight.planValidationFailedTitle",
  "chat.organize.preflight.sourceNotFoundHint", "chat.organize.preparingProposals", "chat.organize.progress",
  "chat.organize.queued", "chat.organize.review.accept", "chat.organize.review.acceptAllInFolder",
  "chat.organize.review.acceptAllOperationType", "chat.organize.review.dismissAllInFolder",
  "chat.organize.review.dismissAllOperationType", "chat.organize.rolledBack", "chat.organize.running",
  "chat.organize.timedOut",
  // common
  "common.filePathLink.openFolder", "common.filePathLink.revealFile",
  // destructiveConfirm
  "destructiveConfirm.acceptMany.description", "destructiveConfirm.acceptMany.title",
  "destructiveConfirm.acceptOne.description", "destructiveConfirm.acceptOne.title",
  "destructiveConfirm.apply.description", "destructiveConfirm.apply.title", "destructiveConfirm.typeToConfirmHint",
] as const;

// Groups named without their keys, pinned by the English texts they hold.
const SPECIFIED_GROUP_TEXTS: ReadonlyArray<readonly [group: string, texts: readonly string[]]> = [
  [
    "app.sidebar",
    ["Main navigation", "Switch Organization", "Current", "Account menu", "My Account", "Language", "Theme", "Light", "Dark", "System", "Ondrel", "Expand sidebar", "Collapse sidebar"],
  ],
  [
    "agentCircuitBreaker",
    ["The assistant has been working for a while", "The assistant may be stuck on the same step", "Continue anyway", "Continue from where you left off."],
  ],
  [
    "folderScan",
    [
      "Review folder before processing",
      "Check the file counts before processing starts.",
      "{count} included files",
      "{count} excluded files",
      "{count} skipped by sidecars",
      "{count} need processing",
      "Included by extension",
      "Excluded by extension",
      "Include subfolders",
      "Cancel",
      "Process",
    ],
  ],
  ["app.organizeFiles.keyboard", []],
  ["app.organizeFiles.operationType", []],
];

const locales = LOCALES.map((l) => l.code);

describe("the catalogue keys the page is specified to use", () => {
  it.each(locales)("are all texts of the %s catalogue", (locale) => {
    const messages = messagesOf(locale);
    const missing = SPECIFIED_KEYS.filter((key) => typeof messages[key] !== "string" || messages[key] === "");
    expect(missing).toEqual([]);
  });

  it("are listed once each", () => {
    expect(new Set(SPECIFIED_KEYS).size).toBe(SPECIFIED_KEYS.length);
  });

  describe.each(SPECIFIED_GROUP_TEXTS)("the group %s", (group, texts) => {
    const under = (locale: (typeof locales)[number]) =>
      Object.entries(messagesOf(locale)).filter(([key]) => key.startsWith(`${group}.`));

    it.each(locales)("has texts in the %s catalogue", (locale) => {
      expect(under(locale).length).toBeGreaterThan(0);
    });

    it.each(texts)("holds the English text %j", (text) => {
      expect(under("en").map(([, message]) => message)).toContain(text);
    });
  });
});
