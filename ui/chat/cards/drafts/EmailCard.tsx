// An e-mail drafted by the assistant, drawn as a letter in an envelope, with a button that opens it
// in the user's mail program. Where no program takes it, the card says so and offers the draft's text.

import { useCallback, useMemo } from "react";

import { isNativeShell, openExternalUrlOrFail } from "../../../bridge";
import type { FenceCardProps } from "../../../assistant/cards/registry";
import { useTranslator } from "../../../core/languages";
import { copyText } from "../../../reports/copy_text";
import { DraftFailure, useDraftAction } from "./draft_action";
import { draftText, mailtoUrl, parseEmail, type DraftLabels, type ParsedEmail } from "./email_draft";
import { useWayOut, WayOutButton } from "./way_out";

const ADDRESS_ROWS: ReadonlyArray<keyof ParsedEmail & keyof DraftLabels> = ["to", "from", "cc", "bcc"];

async function openMail(url: string): Promise<void> {
  if (isNativeShell()) {
    await openExternalUrlOrFail(url);
    return;
  }
  // In an ordinary browser the mail program is reached by following the address.
  window.location.href = url;
}

export function EmailCard({ content }: FenceCardProps) {
  const t = useTranslator();
  const email = useMemo(() => parseEmail(content), [content]);
  const labels = useMemo<DraftLabels>(
    () => ({
      to: t("chat.drafts.to"),
      from: t("chat.drafts.from"),
      cc: t("chat.drafts.cc"),
      bcc: t("chat.drafts.bcc"),
      subject: t("chat.drafts.subject"),
    }),
    [t],
  );
  const action = useDraftAction(() => openMail(mailtoUrl(email)));
  const copy = useCallback(async () => {
    await copyText(draftText(email, labels));
    return t("chat.drafts.draftCopied");
  }, [email, labels, t]);
  const wayOut = useWayOut(copy);
  const body = email.body ?? email.htmlBody;
  return (
    <article className="draft-card email-card" data-card="email">
      <div className="envelope">
        <div className="envelope-flap" aria-hidden="true" />
        <div className="letter">
          {ADDRESS_ROWS.filter((key) => (email[key] ?? "").trim() !== "").map((key) => (
            <div key={key} className="letter-row">
              <span className="letter-label">{labels[key]}</span>
              <span className="letter-value">{email[key]}</span>
            </div>
          ))}
          <hr className="letter-rule" />
          <div className="letter-row letter-subject">
            <span className="letter-label">{labels.subject}</span>
            <span className="letter-value">{email.subject ?? ""}</span>
          </div>
          {body !== undefined && <p className="letter-body">{body}</p>}
        </div>
      </div>
      <div className="email-footer">
        <div>
          <strong>{t("chat.drafts.draftEmail")}</strong>
          <span className="email-ready">{t("chat.drafts.readyToSend")}</span>
        </div>
        <button type="button" className="primary draft-card-action" disabled={action.busy} onClick={action.run}>
          {t("chat.drafts.openInEmail")}
        </button>
      </div>
      <DraftFailure message={action.failure === null ? null : t("chat.drafts.noMailProgram")}>
        <WayOutButton label={t("chat.drafts.copyDraft")} wayOut={wayOut} />
      </DraftFailure>
    </article>
  );
}
