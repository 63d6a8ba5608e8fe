// One comparison tab: the header with its actions, the two folder slots, the report area and the review
// of a picked folder. The tab's bank is new each time the tab is shown; its folders are restored into it.

import { useCallback, useMemo, useState } from "react";
import { useNavigate } from "react-router-dom";

import { useScopedTranslator } from "../core/languages";
import { useLocale } from "../core/languages/LocaleProvider";
import { FilePathLink, useOpenPathInScope } from "../core/paths";
import type { TabStore } from "../core/tabs/tab_store";
import { useToast } from "../core/ui/toast";
import { FileBankPanel } from "../file-bank/FileBankPanel";
import { FolderReviewDialog } from "../file-bank/FolderReviewDialog";
import { copyText } from "./copy_text";
import { slotFolder, slotYear, type TdrComparisonState, type TdrTab } from "./comparison_state";
import { reportToMarkdown } from "./report_markdown";
import { slotFigures, type SlotFigures } from "./report_rules";
import { columnTitles, ReportBody, warningText } from "./ReportView";
import { checkYearPair, SLOT_KINDS, yearIssueTextKey, type SlotKind } from "./tax_years";
import { useTdrFileBank } from "./tdr_file_bank";
import { useComparisonState } from "./use_comparison_state";
import { useTdrFolderPick } from "./use_tdr_folder_pick";
import { useTdrReport, type ReportServices } from "./use_tdr_report";

export interface ComparisonTabProps {
  orgId: string;
  tabId: string;
  store: TabStore<TdrTab, TdrComparisonState>;
  services: ReportServices;
  pickFolderPath?: (scope: string) => Promise<string[]>;
}

function SlotCard({
  kind,
  folder,
  year,
  figures,
  onPick,
  onClear,
}: {
  kind: SlotKind;
  folder: string | null;
  year: number;
  figures: SlotFigures;
  onPick(): void;
  onClear(): void;
}) {
  const t = useScopedTranslator("app.taxDocumentReceipt");
  const openPathInScope = useOpenPathInScope();
  const bank = useTdrFileBank();
  const entry = folder === null ? undefined : bank.state.entries.find((candidate) => candidate.localPath === folder);
  const entryState = useMemo(() => (entry === undefined ? undefined : { entries: [entry], isProcessing: bank.state.isProcessing }), [entry, bank.state.isProcessing]);
  const open = (path: string) => openPathInScope(bank.scope, path, "directory");
  return (
    <section className="tdr-slot" data-slot={kind} aria-label={t(kind === "prior" ? "priorYear" : "currentYear")}>
      <header className="tdr-slot-header">
        <h3>{t(kind === "prior" ? "priorYear" : "currentYear")}</h3>
        <span className="tdr-slot-year">{t("folderSlot.yearLabel", { year })}</span>
        {folder !== null && <span className="tdr-badge tdr-file-count">{t("folderSlot.fileCount", { count: figures.total })}</span>}
      </header>
      {folder === null ? (
        <button type="button" className="primary" disabled={!bank.ready} onClick={onPick}>
          {t("folderSlot.pickFolder")}
        </button>
      ) : (
        <>
          <p className="tdr-slot-path">
            <FilePathLink path={folder} kind="directory" mode="smart" maxSegments={2} onOpen={open} />
          </p>
          <div className="tdr-slot-actions">
            <button type="button" disabled={!bank.ready} onClick={onPick}>
              {t("folderSlot.replaceFolder")}
            </button>
            <button type="button" onClick={onClear}>
              {t("folderSlot.clearFolder")}
            </button>
          </div>
          {entryState !== undefined && (
            <FileBankPanel
              state={entryState}
              onRetry={(path) => void bank.retryEntry(path)}
              onRemove={(path) => void bank.removeEntry(path)}
              onCancelOutstanding={bank.cancelOutstanding}
              onOpenPath={(path, pathKind) => openPathInScope(bank.scope, path, pathKind)}
            />
          )}
        </>
      )}
    </section>
  );
}

export function ComparisonTab({ orgId, tabId, store, services, pickFolderPath }: ComparisonTabProps) {
  const t = useScopedTranslator("app.taxDocumentReceipt");
  const openPathInScope = useOpenPathInScope();
  const toast = useToast();
  const navigate = useNavigate();
  const { locale } = useLocale();
  const bank = useTdrFileBank();
  const comparison = useComparisonState(store, tabId);
  const { state } = comparison;

  const prior = useMemo(() => slotFigures(bank.state, state.priorYearFolderPath), [bank.state, state.priorYearFolderPath]);
  const current = useMemo(() => slotFigures(bank.state, state.currentYearFolderPath), [bank.state, state.currentYearFolderPath]);
  const bothSet = state.priorYearFolderPath !== null && state.currentYearFolderPath !== null;
  const yearIssue = bothSet ? checkYearPair(state.priorYearLabel, state.currentYearLabel) : null;
  const yearOrderMessage = yearIssue === null ? null : t(yearIssueTextKey(yearIssue));

  const report = useTdrReport({ orgId, comparison, bank, prior, current, yearOrderMessage, locale, t, services });
  const notify = useCallback((key: Parameters<typeof t>[0]) => toast({ title: t(key), variant: "destructive" }), [toast, t]);
  const picks = useTdrFolderPick({
    tabId,
    comparison,
    bank,
    resetReportState: report.resetReportState,
    notify,
    ...(pickFolderPath !== undefined ? { pickFolderPath } : {}),
  });

  const [copying, setCopying] = useState(false);
  const markdown = () => {
    if (report.report === null) return "";
    return reportToMarkdown(
      report.report,
      {
        title: t("report.title"),
        warningsTitle: t("report.warningsTitle"),
        documentChangesTitle: t("report.documentChangesTitle"),
        columns: columnTitles(report.report, t),
        none: t("report.documentChangesColumnEmpty"),
        followUpQuestionsTitle: t("report.followUpQuestionsTitle"),
        followUpQuestionsEmpty: t("report.followUpQuestionsEmpty"),
      },
      (warning) => warningText(warning, t),
    );
  };
  const copy = async () => {
    setCopying(true);
    try {
      await copyText(markdown());
      toast({ title: t("report.reportCopied") });
    } catch (error) {
      console.warn("[tdr-page-header] copy failed", error);
      toast({ title: t("report.copyFailed"), variant: "destructive" });
    } finally {
      setCopying(false);
    }
  };

  const generateButton = (
    <button
      type="button"
      className="primary"
      disabled={report.generateReportDisabled}
      title={report.generateReportDisabled ? (report.generateReportBlockedReason ?? undefined) : undefined}
      onClick={() => void report.generateReport()}
    >
      {t("generateReport")}
    </button>
  );

  return (
    <div className="tdr-tab">
      <header className={`tdr-header${report.showReportActions ? " tdr-header-sticky" : ""}`}>
        <div>
          <h1>{t("title")}</h1>
          <p className="tdr-subtitle">{t("subtitle")}</p>
        </div>
        {report.showHeaderActions && (
          <div className="tdr-header-actions">
            {report.showStartOver && (
              <button type="button" onClick={() => void picks.startOver()}>
                {t("startOver")}
              </button>
            )}
            {report.showReportActions ? (
              <>
                <button type="button" className="tdr-copy-report" disabled={copying} onClick={() => void copy()}>
                  {t("report.copyReport")}
                </button>
                <button type="button" className="tdr-edit-report" onClick={() => navigate("/markdown-editor", { state: { initialContent: markdown() } })}>
                  {t("report.editReport")}
                </button>
              </>
            ) : (
              report.showHeaderGenerate && generateButton
            )}
          </div>
        )}
      </header>

      <section className="tdr-folders" aria-labelledby={`tdr-folders-${tabId}`}>
        <h2 id={`tdr-folders-${tabId}`}>{t("foldersSection.title")}</h2>
        <p>{t("foldersSection.description")}</p>
        {yearOrderMessage !== null ? (
          <p className="tdr-alert" role="alert">
            {yearOrderMessage}
          </p>
        ) : (
          bothSet && <p className="tdr-year-comparison">{t("report.yearComparison", { priorYear: state.priorYearLabel, currentYear: state.currentYearLabel })}</p>
        )}
        <div className="tdr-slots">
          {SLOT_KINDS.map((kind) => (
            <SlotCard
              key={kind}
              kind={kind}
              folder={slotFolder(state, kind)}
              year={slotYear(state, kind)}
              figures={kind === "prior" ? prior : current}
              onPick={() => void picks.pickFolder(kind)}
              onClear={() => void picks.clearFolder(kind)}
            />
          ))}
        </div>
      </section>

      {report.phase !== "idle" && (
        <section className="tdr-report-area" aria-live="polite">
          {report.phase === "generating" && (
            <div className="tdr-generating" role="status">
              <span className="spinner" aria-hidden="true" />
              <strong>{t("report.generatingTitle")}</strong>
              <p>{t("report.generatingDescription")}</p>
            </div>
          )}
          {report.phase === "error" && (
            <div className="tdr-error">
              <strong>{t("report.errorTitle")}</strong>
              <p>{report.errorMessage ?? t("report.errorGeneric")}</p>
              {report.retryReportDisabled && report.generateReportBlockedReason !== null && <p className="tdr-blocked">{report.generateReportBlockedReason}</p>}
              <button type="button" disabled={report.retryReportDisabled} onClick={() => void report.retryReport()}>
                {t("report.retry")}
              </button>
            </div>
          )}
          {report.phase === "report" && report.report !== null && <ReportBody report={report.report} t={t} />}
        </section>
      )}

      <FolderReviewDialog
        pendingScan={bank.state.pendingScan}
        onToggleSubfolders={bank.toggleSubfolders}
        onProcess={picks.handleConfirmFolderScan}
        onCancel={picks.handleCancelFolderScan}
        onOpenPath={(path, kind) => openPathInScope(bank.scope, path, kind)}
        texts={{ title: t("folderScan.title"), description: t("folderScan.description"), process: t("folderScan.process"), cancel: t("folderScan.cancel") }}
      />
    </div>
  );
}
