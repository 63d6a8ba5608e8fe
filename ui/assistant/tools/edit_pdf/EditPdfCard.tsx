// The review card of a PDF edit proposal: one row per operation with its verdict and a toggle, Apply and
// Dismiss all, then the run's progress and outcome. The card reads its tool call's review and execution
// from the page's store, so a run that finished while the conversation was hidden shows when it returns.

import { useEffect, useMemo, useState, useSyncExternalStore } from "react";

import { useScopedTranslator } from "../../../core/languages";
import type { ToolCardProps } from "../../cards/registry";
import { pdfEditExecutions, type PdfEditCallState, type PdfEditExecutions, type PdfEditReview } from "./executions";
import type { LooseOperation } from "./operations";
import { asProposal, NO_PICKED_ROOT_CODE, type PdfEditProposal, type ValidationRow } from "./proposal";
import { operationSummary, resultLines, setAsideLine, verdictText } from "./summaries";
import "./edit_pdf.css";

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

function useCallState(store: PdfEditExecutions, toolCallId: string): PdfEditCallState {
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.stateOf(toolCallId),
  );
}

/** The review and execution the transcript carried in the output, for a tool call the store never saw. */
function outputState(output: unknown): PdfEditCallState {
  if (!isRecord(output)) return {};
  return {
    ...(isRecord(output["userReview"]) ? { userReview: output["userReview"] as unknown as PdfEditReview } : {}),
    ...(isRecord(output["execution"]) ? { execution: output["execution"] as unknown as PdfEditCallState["execution"] } : {}),
  } as PdfEditCallState;
}

function errorTextOf(output: unknown): string {
  if (typeof output === "string") return output;
  return isRecord(output) && typeof output["message"] === "string" ? output["message"] : "";
}

export interface EditPdfCardProps extends ToolCardProps {
  /** For tests; the page's store otherwise. */
  store?: PdfEditExecutions;
}

export function EditPdfCard({ toolCallId, input, output, state, isStreaming, inputStreaming, store = pdfEditExecutions }: EditPdfCardProps) {
  const t = useScopedTranslator("chat.editPdf");
  const stored = useCallState(store, toolCallId);
  const proposal: PdfEditProposal | undefined = state === "completed" ? asProposal(typeof output === "string" ? safeParse(output) : output) : undefined;
  const fromOutput = outputState(output);
  const review = stored.userReview ?? fromOutput.userReview;
  const execution = stored.execution ?? fromOutput.execution;

  const operations: LooseOperation[] = useMemo(() => {
    if (proposal !== undefined && proposal.operations.length > 0) return proposal.operations as LooseOperation[];
    const fromInput = input["operations"];
    return Array.isArray(fromInput) ? fromInput.filter(isRecord) : [];
  }, [proposal, input]);
  const validation: ValidationRow[] = proposal?.validation ?? [];
  const verdictOf = (index: number) => validation.find((row) => row.index === index) ?? validation[index];

  const operationsKey = JSON.stringify(operations);
  const [selection, setSelection] = useState<Set<number>>(() => new Set(operations.map((_, i) => i)));
  // eslint-disable-next-line react-hooks/exhaustive-deps -- operations compare by their text: the same list arriving anew keeps the selection
  useEffect(() => setSelection(new Set(operations.map((_, i) => i))), [operationsKey, toolCallId]);
  const included = review !== undefined ? new Set(review.acceptedOperationIndices) : selection;

  if (state === "error") {
    return (
      <section className="pdf-card pdf-card-error" data-tool-card="edit_pdf">
        <strong>{t("failed")}</strong>
        <p>{errorTextOf(output)}</p>
      </section>
    );
  }
  if (state === "input-complete" && !inputStreaming) {
    return isStreaming ? null : (
      <section className="pdf-card" data-tool-card="edit_pdf">
        <p className="pdf-card-muted">{t("validating")}</p>
      </section>
    );
  }
  if (proposal?.preflight !== undefined && proposal.preflight.ready === false) {
    const noRoot = proposal.preflight.issues.some((issue) => issue.code === NO_PICKED_ROOT_CODE);
    return (
      <section className="pdf-card pdf-card-warning" data-tool-card="edit_pdf" role="alert">
        <strong>{noRoot ? t("preflight.noRootSelectedTitle") : t("preflight.validationFailedTitle")}</strong>
        <ul>
          {proposal.preflight.issues.map((issue, i) => (
            <li key={i}>{issue.message}</li>
          ))}
        </ul>
        {proposal.message.trim() !== "" ? <p>{proposal.message}</p> : null}
      </section>
    );
  }
  if (operations.length === 0) return null;

  const busy = execution?.phase === "queued" || execution?.phase === "running";
  const finished = execution?.phase === "completed" || execution?.phase === "failed";
  const showButtons = !isStreaming && !inputStreaming && !finished;
  const applicable = [...included].filter((i) => verdictOf(i)?.ok === true).sort((a, b) => a - b);

  const send = (next: PdfEditReview) =>
    void store.review(toolCallId, next, { ...(proposal !== undefined ? { proposal } : {}), input });
  const toggle = (index: number, on: boolean) => {
    const next = new Set(included);
    if (on) next.add(index);
    else next.delete(index);
    setSelection(next);
    send({ acceptedOperationIndices: [...next].sort((a, b) => a - b), action: "partial" });
  };

  return (
    <section className="pdf-card" data-tool-card="edit_pdf" data-phase={execution?.phase ?? "proposed"}>
      <strong className="pdf-card-title">{t("title")}</strong>
      <ol className="pdf-card-rows">
        {operations.map((op, index) => {
          const verdict = verdictOf(index);
          const invalid = verdict?.ok === false;
          return (
            <li key={index} className={invalid ? "pdf-row pdf-row-invalid" : "pdf-row"} data-index={index}>
              <label>
                <input
                  type="checkbox"
                  aria-label={t("include", { index: index + 1 })}
                  checked={included.has(index) && !invalid}
                  disabled={verdict === undefined || invalid || busy || finished}
                  onChange={(event) => toggle(index, event.target.checked)}
                />
                <span>{operationSummary(op, t)}</span>
              </label>
              {invalid ? (
                <span className="pdf-row-verdict">
                  <span className="pdf-badge">{t("invalid")}</span>
                  {verdict?.message !== undefined ? <span className="pdf-row-message">{verdictText(verdict.message, t)}</span> : null}
                </span>
              ) : null}
            </li>
          );
        })}
      </ol>
      {busy ? <p className="pdf-card-muted pdf-card-progress">{t("running")}</p> : null}
      {execution?.phase === "completed" ? (
        <ul className="pdf-card-results">
          {resultLines(execution.results ?? [], t).map((line, i) => (
            <li key={i}>{line}</li>
          ))}
          {(execution.shelved ?? []).map((shelved) => (
            <li key={shelved.originalPath} className="pdf-card-set-aside">
              {setAsideLine(shelved, t)}
            </li>
          ))}
        </ul>
      ) : null}
      {execution?.phase === "failed" ? <p className="pdf-card-failure">{execution.message !== undefined && execution.message !== "" ? execution.message : t("failed")}</p> : null}
      {showButtons ? (
        <div className="pdf-card-actions">
          <button
            type="button"
            className="primary"
            disabled={applicable.length === 0 || busy}
            onClick={() => send({ acceptedOperationIndices: applicable, action: "apply" })}
          >
            {t("apply")}
          </button>
          <button
            type="button"
            disabled={busy}
            onClick={() => {
              setSelection(new Set());
              send({ acceptedOperationIndices: [], action: "dismiss_all" });
            }}
          >
            {t("dismissAll")}
          </button>
        </div>
      ) : null}
    </section>
  );
}

function safeParse(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}
