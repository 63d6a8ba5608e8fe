// Document-change labels split into their parts, and the report written out as Markdown.

import { humanizeEnumValue } from "../domain/naming/segment_format";
import type { IssuerChange, TdrReport, TdrWarning } from "./report_response";

const SEPARATOR = " \u2014 ";

export interface LabelParts {
  form: string;
  issuer: string | null;
  taxpayer: string | null;
}

export interface ChangeLabel {
  /** The label as shown: its form segment in display form when it has parts. */
  text: string;
  parts: LabelParts | null;
}

/** "form — issuer — (taxpayer)": the form in display form, the bracketed segment as taxpayer, the first other as issuer. */
export function parseChangeLabel(label: string): ChangeLabel {
  if (!label.includes(SEPARATOR)) return { text: label, parts: null };
  const [first = "", ...rest] = label.split(SEPARATOR);
  const form = humanizeEnumValue("form_name", first) || first;
  let issuer: string | null = null;
  let taxpayer: string | null = null;
  for (const segment of rest) {
    const trimmed = segment.trim();
    if (taxpayer === null && trimmed.length >= 2 && trimmed.startsWith("(") && trimmed.endsWith(")")) taxpayer = trimmed.slice(1, -1);
    else if (issuer === null) issuer = segment;
  }
  return { text: [form, ...rest].join(SEPARATOR), parts: { form, issuer, taxpayer } };
}

export interface ReportMarkdownLabels {
  title: string;
  warningsTitle: string;
  documentChangesTitle: string;
  /** Prior-year only, both years, new in the current year, both years with changed issuer. */
  columns: readonly [string, string, string, string];
  none: string;
  followUpQuestionsTitle: string;
  followUpQuestionsEmpty: string;
}

export type WarningText = (warning: TdrWarning) => string;

const escapeCell = (text: string) => text.replace(/[\\|]/g, (c) => `\\${c}`);
const row = (cells: readonly string[]) => `| ${cells.map(escapeCell).join(" | ")} |`;
const issuerChangeText = (change: IssuerChange) =>
  `${parseChangeLabel(change.priorLabel).text} \u2192 ${parseChangeLabel(change.currentLabel).text}`;

/** The report as a Markdown note: title, client, warnings, the changes as a table, the questions. */
export function reportToMarkdown(report: TdrReport, labels: ReportMarkdownLabels, warningText: WarningText): string {
  const lines: string[] = [`# ${labels.title}`, ""];
  if (report.clientName) lines.push(report.clientName, "");
  if (report.warnings.length > 0) {
    lines.push(`## ${labels.warningsTitle}`, "");
    for (const warning of report.warnings) lines.push(`- ${warningText(warning)}`);
    lines.push("");
  }

  const changes = report.documentChanges;
  const columns: string[][] = [
    changes.removed.map((label) => parseChangeLabel(label).text),
    changes.continued.map((label) => parseChangeLabel(label).text),
    changes.added.map((label) => parseChangeLabel(label).text),
    changes.issuerChanged.map(issuerChangeText),
  ];
  lines.push(`## ${labels.documentChangesTitle}`, "", row(labels.columns), row(labels.columns.map(() => "---")));
  const depth = Math.max(...columns.map((column) => column.length));
  if (depth === 0) lines.push(row([labels.none, "", "", ""]));
  for (let i = 0; i < depth; i++) lines.push(row(columns.map((column) => column[i] ?? "")));
  lines.push("");

  lines.push(`## ${labels.followUpQuestionsTitle}`, "");
  if (report.followUpQuestions.length === 0) lines.push(labels.followUpQuestionsEmpty);
  else report.followUpQuestions.forEach((question, i) => lines.push(`${i + 1}. ${question}`));

  while (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
  return lines.join("\n");
}
