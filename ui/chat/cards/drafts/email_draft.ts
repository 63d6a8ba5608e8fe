// E-mails the assistant drafts as header-like fields, read for the card and turned into a mailto
// address for the user's mail program.

export interface ParsedEmail {
  to?: string;
  from?: string;
  cc?: string;
  bcc?: string;
  subject?: string;
  body?: string;
  htmlBody?: string;
}

const FIELDS = {
  To: "to",
  From: "from",
  Cc: "cc",
  Bcc: "bcc",
  Subject: "subject",
  Body: "body",
  HtmlBody: "htmlBody",
} as const satisfies Record<string, keyof ParsedEmail>;

function fieldOf(name: string): keyof ParsedEmail | undefined {
  return Object.hasOwn(FIELDS, name) ? FIELDS[name as keyof typeof FIELDS] : undefined;
}

/** The fields of a draft; a line that starts no field continues the one before it. */
export function parseEmail(raw: string): ParsedEmail {
  const lines = raw.replace(/\r\n?/g, "\n").split("\n");
  while (lines.length > 0 && lines[lines.length - 1]!.trim() === "") lines.pop();
  const email: ParsedEmail = {};
  let current: keyof ParsedEmail | null = null;
  for (const line of lines) {
    const match = /^([A-Za-z][A-Za-z0-9]*): ?(.*)$/.exec(line);
    const field = match === null ? undefined : fieldOf(match[1]!);
    if (field !== undefined) {
      current = field;
      email[field] = match![2]!;
    } else if (current !== null) {
      email[current] = `${email[current] ?? ""}\n${line}`;
    }
  }
  return email;
}

// Addresses keep their "@" readable; everything else that could end the part is encoded.
const encodeAddress = (value: string) => encodeURIComponent(value).replace(/%40/g, "@");

function present(value: string | undefined): value is string {
  return value !== undefined && value.trim() !== "";
}

/** "mailto:" with the recipient, then cc, bcc, subject and body; From is not part of the address. */
export function mailtoUrl(email: ParsedEmail): string {
  const params: string[] = [];
  if (present(email.cc)) params.push(`cc=${encodeAddress(email.cc.trim())}`);
  if (present(email.bcc)) params.push(`bcc=${encodeAddress(email.bcc.trim())}`);
  if (present(email.subject)) params.push(`subject=${encodeURIComponent(email.subject)}`);
  const body = present(email.body) ? email.body : email.htmlBody;
  if (present(body)) params.push(`body=${encodeURIComponent(body)}`);
  const to = present(email.to) ? encodeAddress(email.to.trim()) : "";
  return `mailto:${to}${params.length > 0 ? `?${params.join("&")}` : ""}`;
}

/** The draft's field names in the user's language, as the card and its copied text show them. */
export interface DraftLabels {
  to: string;
  from: string;
  cc: string;
  bcc: string;
  subject: string;
}

/** The draft as plain text for a mail program that was not reached: its fields, a blank line, the body. */
export function draftText(email: ParsedEmail, labels: DraftLabels): string {
  const fields = (["to", "from", "cc", "bcc", "subject"] as const)
    .filter((key) => present(email[key]))
    .map((key) => `${labels[key]}: ${email[key]!.trim()}`);
  const body = present(email.body) ? email.body : email.htmlBody;
  return present(body) ? [...fields, "", body].join("\n") : fields.join("\n");
}
