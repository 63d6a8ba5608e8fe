// The report area of a comparison tab: the generation under way, its failure with a retry, or the report.

import type { ScopedTranslate } from "../core/languages";
import { parseChangeLabel, type ChangeLabel } from "./report_markdown";
import type { IssuerChange, TdrReport, TdrWarning } from "./report_response";

type T = ScopedTranslate<"app.taxDocumentReceipt">;

export function warningText(warning: TdrWarning, t: T): string {
  switch (warning.type) {
    case "failed_files":
      return t("report.warnings.failedFiles", { count: warning.count });
    case "unclassified_files":
      return t("report.warnings.unclassifiedFiles", { count: warning.count });
    case "stale_sidecar":
      return t("report.warnings.staleSidecar");
    case "missing_sidecar":
      return t("report.warnings.missingSidecar");
    case "follow_up_questions_unavailable":
      return t("report.warnings.followUpQuestionsUnavailable");
  }
}

/** The four column titles, in table order. */
export function columnTitles(report: TdrReport, t: T): [string, string, string, string] {
  const years = { priorYear: report.priorYearLabel, currentYear: report.currentYearLabel };
  return [t("report.priorYearOnlyColumn", years), t("report.bothYearsColumn", years), t("report.currentYearColumn", years), t("report.issuerChangedColumn", years)];
}

function Entry({ label }: { label: ChangeLabel }) {
  if (label.parts === null) return <li className="tdr-entry">{label.text}</li>;
  return (
    <li className="tdr-entry">
      <span className="tdr-badge">{label.parts.form}</span> {label.parts.issuer !== null && <strong>{label.parts.issuer}</strong>}
      {label.parts.taxpayer !== null && <div className="tdr-taxpayer">{label.parts.taxpayer}</div>}
    </li>
  );
}

function IssuerChangeEntry({ change }: { change: IssuerChange }) {
  const prior = parseChangeLabel(change.priorLabel);
  const current = parseChangeLabel(change.currentLabel);
  const shown = prior.parts ?? current.parts;
  return (
    <li className="tdr-entry">
      {shown !== null && <span className="tdr-badge">{shown.form}</span>}{" "}
      {prior.parts?.issuer != null ? <s>{prior.parts.issuer}</s> : <s>{prior.text}</s>} →{" "}
      <strong>{current.parts?.issuer ?? current.text}</strong>
      {shown?.taxpayer != null && <div className="tdr-taxpayer">{shown.taxpayer}</div>}
    </li>
  );
}

function Column({ title, count, none, children }: { title: string; count: string; none: string; children: React.ReactNode[] }) {
  return (
    <section className="tdr-column">
      <h4>{title}</h4>
      <p className="tdr-column-count">{count}</p>
      {children.length === 0 ? <p className="tdr-none">{none}</p> : <ul>{children}</ul>}
    </section>
  );
}

export function ReportBody({ report, t }: { report: TdrReport; t: T }) {
  const changes = report.documentChanges;
  const years = { priorYear: report.priorYearLabel, currentYear: report.currentYearLabel };
  const summary = [
    changes.removed.length > 0 && t("report.documentChangesSummaryRemoved", { count: changes.removed.length, ...years }),
    changes.continued.length > 0 && t("report.documentChangesSummaryContinued", { count: changes.continued.length }),
    changes.added.length > 0 && t("report.documentChangesSummaryAdded", { count: changes.added.length, ...years }),
    changes.issuerChanged.length > 0 && t("report.documentChangesSummaryIssuerChanged", { count: changes.issuerChanged.length }),
  ].filter((part): part is string => typeof part === "string");
  const titles = columnTitles(report, t);
  const none = t("report.documentChangesColumnEmpty");
  const count = (n: number) => t("report.documentChangesColumnCount", { count: n });
  const labels = (list: string[]) => list.map((label, i) => <Entry key={i} label={parseChangeLabel(label)} />);

  return (
    <article className="tdr-report" aria-label={t("report.title")}>
      <h2>{t("report.title")}</h2>
      {report.clientName !== null && <p className="tdr-client">{report.clientName}</p>}
      {report.warnings.length > 0 && (
        <ul className="tdr-warnings" aria-label={t("report.warningsTitle")}>
          {report.warnings.map((warning, i) => (
            <li key={i} className="tdr-badge tdr-warning">
              {warningText(warning, t)}
            </li>
          ))}
        </ul>
      )}
      <h3>{t("report.documentChangesTitle")}</h3>
      {summary.length > 0 && <p className="tdr-summary">{summary.join(" · ")}</p>}
      {summary.length === 0 ? (
        <p>{t("report.documentChangesEmpty")}</p>
      ) : (
        <div className="tdr-columns">
          <Column title={titles[0]} count={count(changes.removed.length)} none={none}>
            {labels(changes.removed)}
          </Column>
          <Column title={titles[1]} count={count(changes.continued.length)} none={none}>
            {labels(changes.continued)}
          </Column>
          <Column title={titles[2]} count={count(changes.added.length)} none={none}>
            {labels(changes.added)}
          </Column>
          <Column title={titles[3]} count={count(changes.issuerChanged.length)} none={none}>
            {changes.issuerChanged.map((change, i) => (
              <IssuerChangeEntry key={i} change={change} />
            ))}
          </Column>
        </div>
      )}
      <h3>{t("report.followUpQuestionsTitle")}</h3>
      {report.followUpQuestions.length === 0 ? (
        <p>{t("report.followUpQuestionsEmpty")}</p>
      ) : (
        <ol className="tdr-questions">
          {report.followUpQuestions.map((question, i) => (
            <li key={i}>{question}</li>
          ))}
        </ol>
      )}
    </article>
  );
}
