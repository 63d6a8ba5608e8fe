// The report of one comparison tab: when it may be generated, the generation with its counter that drops
// overtaken results, and the phase, report and failure kept with the tab.

import { useCallback, useRef, useState } from "react";

import type { ScopedTranslate } from "../core/languages";
import { captureFailure } from "../core/telemetry/capture_failure";
import { validReportCache, type TdrComparisonState } from "./comparison_state";
import { generateTdrReport, GenerateTdrReportError, type GenerateReportDeps } from "./generate_report";
import { blockedReason, reportFlags, type BlockedReason, type ReportFlags, type ReportPhase, type SlotFigures } from "./report_rules";
import type { TdrReport } from "./report_response";
import { RESOLVE_MESSAGES, resolveTdrFileIds, ResolveTdrDatabaseFileIdsError, type ResolveDeps } from "./resolve_file_ids";
import type { TdrFileBank } from "./tdr_file_bank";
import type { ComparisonStateHandle } from "./use_comparison_state";

export interface ReportServices {
  generate: GenerateReportDeps;
  existingFileIds: ResolveDeps["existingFileIds"];
  timers: ResolveDeps["timers"];
}

export interface ReportControllerDeps {
  orgId: string;
  comparison: ComparisonStateHandle;
  bank: TdrFileBank;
  prior: SlotFigures;
  current: SlotFigures;
  yearOrderMessage: string | null;
  locale: string;
  t: ScopedTranslate<"app.taxDocumentReceipt">;
  services: ReportServices;
}

export interface ReportController extends ReportFlags {
  phase: ReportPhase;
  report: TdrReport | null;
  errorMessage: string | null;
  blocked: BlockedReason | null;
  generateReportBlockedReason: string | null;
  resetReportState(): void;
  generateReport(): Promise<void>;
  retryReport(): Promise<void>;
}

interface ReportView {
  phase: ReportPhase;
  report: TdrReport | null;
  errorMessage: string | null;
}

function fromCache(state: TdrComparisonState): ReportView {
  const cache = validReportCache(state);
  return cache === undefined ? { phase: "idle", report: null, errorMessage: null } : { phase: cache.phase, report: cache.report, errorMessage: cache.errorMessage };
}

export function blockedReasonText(reason: BlockedReason | null, t: ScopedTranslate<"app.taxDocumentReceipt">): string | null {
  if (reason === null) return null;
  switch (reason.key) {
    case "yearOrder":
      return reason.text;
    case "blockedFailedFiles":
      return t("report.blockedFailedFiles", { count: reason.count });
    case "blockedNoFileIds":
      return t("report.blockedNoFileIds");
    case "blockedTooManyFiles":
      return t("report.blockedTooManyFiles", { max: reason.max });
    case "processingFiles":
      return t("processingFiles");
  }
}

function failureText(error: unknown, t: ScopedTranslate<"app.taxDocumentReceipt">): string {
  if (error instanceof GenerateTdrReportError) return t(`reportErrors.${error.code}`);
  if (error instanceof ResolveTdrDatabaseFileIdsError) {
    if (error.code === "sync_timeout") return t("reportErrors.sync_timeout");
    return t(error.message === RESOLVE_MESSAGES.linkFailed ? "reportErrors.link_failed" : "reportErrors.upload_failed");
  }
  return t("report.errorGeneric");
}

const EXPECTED_GENERATE_CODES = new Set(["not_authenticated", "forbidden", "validation"]);

function isReported(error: unknown): boolean {
  if (error instanceof ResolveTdrDatabaseFileIdsError) return false;
  if (error instanceof GenerateTdrReportError) return !EXPECTED_GENERATE_CODES.has(error.code);
  return true;
}

export function useTdrReport(deps: ReportControllerDeps): ReportController {
  const { comparison } = deps;
  const [view, setView] = useState<ReportView>(() => fromCache(comparison.latest()));
  const counter = useRef(0);
  const latest = useRef(deps);
  latest.current = deps;

  const state = comparison.state;
  const input = {
    priorFolder: state.priorYearFolderPath,
    currentFolder: state.currentYearFolderPath,
    prior: deps.prior,
    current: deps.current,
    processing: deps.bank.state.isProcessing || deps.bank.state.entries.some((entry) => entry.status === "discovering"),
    yearOrderMessage: deps.yearOrderMessage,
    phase: view.phase,
    report: view.report,
  };
  const blocked = blockedReason(input);
  const flags = reportFlags(input);
  const flagsRef = useRef(flags);
  flagsRef.current = flags;

  const resetReportState = useCallback(() => {
    counter.current += 1;
    setView({ phase: "idle", report: null, errorMessage: null });
    latest.current.comparison.update((s) => {
      if (s.reportCache === undefined) return s;
      const { reportCache: _dropped, ...rest } = s;
      return rest;
    });
  }, []);

  const run = useCallback(async () => {
    const { orgId, comparison, bank, prior, current, locale, t, services, yearOrderMessage } = latest.current;
    const start = comparison.latest();
    const priorFolder = start.priorYearFolderPath;
    const currentFolder = start.currentYearFolderPath;
    if (yearOrderMessage !== null || priorFolder === null || currentFolder === null) return;
    const generation = ++counter.current;
    const overtaken = () => counter.current !== generation;
    setView({ phase: "generating", report: null, errorMessage: null });
    const resolveDeps: ResolveDeps = { platform: bank.platform, existingFileIds: services.existingFileIds, timers: services.timers };
    try {
      const shared = new Map<string, string>();
      const priorFileIds = await resolveTdrFileIds(prior.usable, shared, bank.scope, resolveDeps);
      if (overtaken()) return;
      const currentFileIds = await resolveTdrFileIds(current.usable, shared, bank.scope, resolveDeps);
      if (overtaken()) return;
      await bank.platform.refreshSourcePaths(shared);
      if (overtaken()) return;
      const report = await generateTdrReport(
        orgId,
        { priorYearFolderPath: priorFolder, currentYearFolderPath: currentFolder, priorFileIds, currentFileIds, locale },
        services.generate,
      );
      if (overtaken()) return;
      setView({ phase: "report", report, errorMessage: null });
      comparison.update((s) => ({
        ...s,
        reportCache: { phase: "report", report, errorMessage: null, priorYearFolderPath: priorFolder, currentYearFolderPath: currentFolder },
      }));
    } catch (error) {
      if (overtaken()) return;
      const message = failureText(error, t);
      setView({ phase: "error", report: null, errorMessage: message });
      comparison.update((s) => ({
        ...s,
        reportCache: { phase: "error", report: null, errorMessage: message, priorYearFolderPath: priorFolder, currentYearFolderPath: currentFolder },
      }));
      if (isReported(error)) {
        captureFailure(error, {
          feature: "tdr",
          action: "generate-report",
          extraTags: { org_id: orgId },
          extra: { prior_file_count: prior.usable.length, current_file_count: current.usable.length },
        });
      }
    }
  }, []);

  const generateReport = useCallback(async () => {
    if (!flagsRef.current.generateReportDisabled) await run();
  }, [run]);
  const retryReport = useCallback(async () => {
    if (!flagsRef.current.retryReportDisabled) await run();
  }, [run]);

  return {
    ...view,
    ...flags,
    blocked,
    generateReportBlockedReason: blockedReasonText(blocked, deps.t),
    resetReportState,
    generateReport,
    retryReport,
  };
}
