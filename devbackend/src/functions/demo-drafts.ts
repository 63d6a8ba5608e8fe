import { createHash } from 'node:crypto';

/**
 * The demo model's e-mail and appointment drafts, as the fenced `email` and `calendar` blocks the
 * chat shows as cards. Dates are read against the time context of the system prompt, so a request
 * gives the same draft for the same moment.
 */

const PRODID = '-//Ondrel//Ondrel Agent//EN';
const UID_DOMAIN = 'ondrel.app';
const MINUTE = 60_000;
const DAY = 24 * 60 * MINUTE;

export interface TimeContext {
  /** Now, in UTC. */
  now: Date;
  /** The user's offset east of UTC, in minutes. */
  offsetMinutes: number;
}

/** The time context the page puts in its system prompt; the request's own time when it has none. */
export function timeContextOf(systemPrompt: unknown, fallback: Date): TimeContext {
  const prompt = typeof systemPrompt === 'string' ? systemPrompt : '';
  const utc = /^- Current UTC time: (\S+)$/m.exec(prompt);
  const offset = /^- Current UTC offset minutes: (-?\d{1,4})$/m.exec(prompt);
  const now = utc ? new Date(utc[1]!) : fallback;
  return {
    now: Number.isNaN(now.getTime()) ? fallback : now,
    offsetMinutes: offset ? Math.max(-840, Math.min(840, Number(offset[1]))) : 0,
  };
}

const MONTHS = ['january', 'february', 'march', 'april', 'may', 'june', 'july', 'august', 'september', 'october', 'november', 'december'];
const WEEKDAYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'];

/** A local calendar day as a UTC-midnight date (only its year, month and day count). */
function localDay(t: TimeContext): Date {
  const local = new Date(t.now.getTime() + t.offsetMinutes * MINUTE);
  return new Date(Date.UTC(local.getUTCFullYear(), local.getUTCMonth(), local.getUTCDate()));
}

function dayOf(said: string, t: TimeContext): Date {
  const today = localDay(t);
  const s = said.toLowerCase();
  const iso = /\b(20\d{2})-(\d{2})-(\d{2})\b/.exec(s);
  if (iso) return new Date(Date.UTC(Number(iso[1]), Number(iso[2]) - 1, Number(iso[3])));
  const monthFirst = new RegExp(`\\b(${MONTHS.join('|')}|${MONTHS.map((m) => m.slice(0, 3)).join('|')})\\.?\\s+(\\d{1,2})(?:st|nd|rd|th)?\\b`).exec(s);
  const dayFirst = new RegExp(`\\b(\\d{1,2})(?:st|nd|rd|th)?\\s+(?:of\\s+)?(${MONTHS.join('|')}|${MONTHS.map((m) => m.slice(0, 3)).join('|')})\\b`).exec(s);
  if (monthFirst || dayFirst) {
    const month = MONTHS.findIndex((m) => m.startsWith((monthFirst ? monthFirst[1] : dayFirst![2])!.slice(0, 3)));
    const day = Number(monthFirst ? monthFirst[2] : dayFirst![1]);
    let date = new Date(Date.UTC(today.getUTCFullYear(), month, day));
    if (date < today) date = new Date(Date.UTC(today.getUTCFullYear() + 1, month, day));
    return date;
  }
  if (/\bday after tomorrow\b/.test(s)) return new Date(today.getTime() + 2 * DAY);
  if (/\btomorrow\b/.test(s)) return new Date(today.getTime() + DAY);
  const inDays = /\bin (\d{1,3}) days?\b/.exec(s);
  if (inDays) return new Date(today.getTime() + Number(inDays[1]) * DAY);
  if (/\bnext week\b/.test(s)) return new Date(today.getTime() + 7 * DAY);
  const weekday = new RegExp(`\\b(?:(next|this|on)\\s+)?(${WEEKDAYS.join('|')})\\b`).exec(s);
  if (weekday) {
    const want = WEEKDAYS.indexOf(weekday[2]!);
    let ahead = (want - today.getUTCDay() + 7) % 7;
    if (ahead === 0) ahead = 7;
    return new Date(today.getTime() + ahead * DAY);
  }
  return today;
}

/** Minutes after local midnight: "at 3pm", "15:30", "10 am", "noon"; 10:00 when none is given. */
function minuteOf(said: string): number {
  const s = said.toLowerCase();
  if (/\bnoon\b/.test(s)) return 12 * 60;
  const m = /\b(?:at\s+)?(\d{1,2})(?::(\d{2}))?\s*(am|pm|a\.m\.|p\.m\.)/.exec(s) ?? /\b(?:at\s+)(\d{1,2}):(\d{2})\b/.exec(s) ?? /\b(\d{1,2}):(\d{2})\b/.exec(s);
  if (!m) return 10 * 60;
  let hour = Number(m[1]) % 24;
  const minute = m[2] ? Math.min(59, Number(m[2])) : 0;
  const half = m[3]?.replace(/\./g, '');
  if (half === 'pm' && hour < 12) hour += 12;
  if (half === 'am' && hour === 12) hour = 0;
  return hour * 60 + minute;
}

function durationOf(said: string): number {
  const s = said.toLowerCase();
  const hours = /\bfor (\d{1,2}(?:\.5)?|an?|one|two) hours?\b/.exec(s);
  if (hours) return Math.round((/^\d/.test(hours[1]!) ? Number(hours[1]) : hours[1] === 'two' ? 2 : 1) * 60);
  const minutes = /\bfor (\d{1,3}) min(?:ute)?s?\b/.exec(s);
  if (minutes) return Math.max(5, Number(minutes[1]));
  if (/\bhalf an hour\b/.test(s)) return 30;
  return 60;
}

const ics = (d: Date) => d.toISOString().replace(/[-:]/g, '').replace(/\.\d{3}/, '');

/** A version-4 UUID drawn from the request, so the same request gives the same event. */
function uuidOf(seed: string): string {
  const h = createHash('sha256').update(seed).digest();
  h[6] = (h[6]! & 0x0f) | 0x40;
  h[8] = (h[8]! & 0x3f) | 0x80;
  const x = h.subarray(0, 16).toString('hex');
  return `${x.slice(0, 8)}-${x.slice(8, 12)}-${x.slice(12, 16)}-${x.slice(16, 20)}-${x.slice(20, 32)}`;
}

/** Who or what the event is with or about: "with Ana Reyes", "about the 2024 return". */
function subjectOf(said: string, order: readonly string[]): { word: string; text: string } | null {
  const tail = String.raw`\s+([^,.;!?\n]{2,80}?)(?=\s+(?:on|at|tomorrow|today|next|this|in|for|from|to|by|about|regarding)\b|[,.;!?\n]|$)`;
  for (const words of order) {
    for (const m of said.matchAll(new RegExp(String.raw`\b(${words})` + tail, 'gi'))) {
      const text = m[2]!.trim();
      // "for 30 minutes" is the length of a meeting, not its subject
      if (/^(\d+|an? (hour|half)|half|one|two)\b/i.test(text)) continue;
      return { word: m[1]!.toLowerCase(), text };
    }
  }
  return null;
}

/** Lines longer than 75 characters continue on lines that begin with a blank, as iCalendar folds them. */
function fold(line: string): string {
  const parts: string[] = [];
  for (let rest = line, width = 75; rest.length > 0; rest = rest.slice(width), width = 74) parts.push(rest.slice(0, width));
  return parts.join('\n ');
}

function escapeText(text: string): string {
  return text.replace(/\\/g, '\\\\').replace(/;/g, '\\;').replace(/,/g, '\\,').replace(/\r?\n/g, '\\n');
}

export function appointmentDraft(said: string, t: TimeContext): { text: string; start: Date; end: Date } {
  const day = dayOf(said, t);
  const start = new Date(day.getTime() + (minuteOf(said) - t.offsetMinutes) * MINUTE);
  const end = new Date(start.getTime() + durationOf(said) * MINUTE);
  const about = subjectOf(said, ['with', 'about|regarding|re:|for']);
  const summary = about ? (about.word === 'with' ? `Meeting with ${about.text}` : `Meeting: ${about.text}`) : 'Client meeting';
  const lines = [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    `PRODID:${PRODID}`,
    'BEGIN:VEVENT',
    `UID:${uuidOf(`${said}\u0000${t.now.toISOString()}`)}@${UID_DOMAIN}`,
    `DTSTAMP:${ics(t.now)}`,
    `DTSTART:${ics(start)}`,
    `DTEND:${ics(end)}`,
    `SUMMARY:${escapeText(summary)}`,
    'END:VEVENT',
    'END:VCALENDAR',
  ];
  return { text: `\`\`\`calendar\n${lines.map(fold).join('\n')}\n\`\`\``, start, end };
}

const ADDRESS = /[A-Za-z0-9._%+-]{1,64}@[A-Za-z0-9.-]{1,190}\.[A-Za-z]{2,24}/g;

/** An e-mail block: the addresses of the request go to To (the first "from" one to From), its topic to Subject. */
export function emailDraft(said: string, fileNames: string[]): string {
  const addresses = [...said.matchAll(ADDRESS)].map((m) => m[0]);
  const from = /\bfrom\s+([A-Za-z0-9._%+-]{1,64}@[A-Za-z0-9.-]{1,190}\.[A-Za-z]{2,24})/i.exec(said)?.[1];
  const to = addresses.filter((a) => a !== from);
  const topic = subjectOf(said.replace(ADDRESS, ' '), ['about|regarding|re:', 'for'])?.text;
  const asksForDocuments = /\b(missing|documents?|files?|send (?:me|us)|need)\b/i.test(said);
  const subject = topic ? topic.charAt(0).toUpperCase() + topic.slice(1) : asksForDocuments ? 'Documents for your tax return' : 'A note from your accountant';
  const body = ['Hello,', ''];
  if (asksForDocuments && fileNames.length > 0) {
    body.push('Thank you for the documents. We have received:');
    for (const name of fileNames.slice(0, 12)) body.push(`- ${name}`);
    body.push('', 'Please send any other forms you received this year, so that we can finish your return.');
  } else if (topic) {
    body.push(`I am writing to you about ${topic}. Please let me know a good time to talk it through.`);
  } else {
    body.push('I am writing to follow up on our last conversation. Please let me know if you have any questions.');
  }
  body.push('', 'Kind regards');
  const fields = [
    ...(to.length > 0 ? [`To: ${to.join(', ')}`] : ['To: ']),
    ...(from ? [`From: ${from}`] : []),
    `Subject: ${subject}`,
    `Body: ${body.join('\n')}`,
  ];
  return `\`\`\`email\n${fields.join('\n')}\n\`\`\``;
}
