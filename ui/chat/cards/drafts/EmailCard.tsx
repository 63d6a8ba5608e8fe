// An e-mail drafted by the assistant, drawn as a letter in an envelope, with a button that opens it
// in the user's mail program.

import { useMemo } from "react";

import { isNativeShell, openExternalUrlOrFail } from "../../../bridge";
import type { FenceCardProps } from "../../../assistant/cards/registry";
import { DraftFailure, useDraftAction } from "./draft_action";
import { mailtoUrl, parseEmail, type ParsedEmail } from "./email_draft";

const ADDRESS_ROWS: ReadonlyArray<[keyof ParsedEmail, string]> = [
  ["to", "To"],
  ["from", "From"],
  ["cc", "Cc"],
  ["bcc", "Bcc"],
];

async function openMail(url: string): Promise<void> {
  if (isNativeShell()) {
    await openExternalUrlOrFail(url);
    return;
  }
  // In an ordinary browser the mail program is reached by following the address.
  window.location.href = url;
}

export function EmailCard({ content }: FenceCardProps) {
  const email = useMemo(() => parseEmail(content), [content]);
  const action = useDraftAction(() => openMail(mailtoUrl(email)));
  const body = email.body ?? email.htmlBody;
  return (
    <article className="draft-card email-card" data-card="email">
      <div className="envelope">
        <div className="envelope-flap" aria-hidden="true" />
        <div className="letter">
          {ADDRESS_ROWS.filter(([key]) => (email[key] ?? "").trim() !== "").map(([key, label]) => (
            <div key={key} className="letter-row">
              <span className="letter-label">{label}</span>
              <span className="letter-value">{email[key]}</span>
            </div>
          ))}
          <hr className="letter-rule" />
          <div className="letter-row letter-subject">
            <span className="letter-label">Subject</span>
            <span className="letter-value">{email.subject ?? ""}</span>
          </div>
          {body !== undefined && <p className="letter-body">{body}</p>}
        </div>
      </div>
      <div className="email-footer">
        <div>
          <strong>Draft Email</strong>
          <span className="email-ready">Ready to send</span>
        </div>
        <button type="button" className="primary draft-card-action" disabled={action.busy} onClick={action.run}>
          Open in Email
        </button>
      </div>
      <DraftFailure message={action.failure} />
    </article>
  );
}
