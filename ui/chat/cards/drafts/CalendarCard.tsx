// An appointment drafted by the assistant, drawn as a tear-off calendar page with its details and a
// button that hands the event to the desktop's calendar program. Where no program takes it, the card
// says so and offers the event as a file.

import { useCallback, useMemo, useState } from "react";

import { isAppErrorAnswer, isNativeShell, openExternalUrl, saveCalendarEventFile, writeCalendarEventTempFile } from "../../../bridge";
import type { FenceCardProps } from "../../../assistant/cards/registry";
import { useTranslator } from "../../../core/languages";
import { calendarDataUrl, formatEventDates, normaliseIcs, parseEvent, readEventTime, viewLocale } from "./ics";
import { DraftFailure, useDraftAction } from "./draft_action";
import { useWayOut, WayOutButton } from "./way_out";

/** Hands a normalised event to wherever it opens; rejects with the reason it could not. */
export type CalendarHandler = (ics: string) => Promise<unknown>;
/** Keeps a normalised event where the user chooses; resolves with where, or null when nothing is shown. */
export type CalendarSaver = (ics: string) => Promise<string | null>;

export const EVENT_FILE_NAME = "event.ics";

function downloadIcs(ics: string): Promise<null> {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([ics], { type: "text/calendar;charset=utf-8" }));
  link.download = EVENT_FILE_NAME;
  link.click();
  URL.revokeObjectURL(link.href);
  return Promise.resolve(null);
}

// A page outside the desktop shell has no calendar command: the opener, else a download.
async function openOutsideShell(ics: string): Promise<void> {
  if (!(await openExternalUrl(calendarDataUrl(ics)))) await downloadIcs(ics);
}

// The native side refuses a text that is no event: another program would not take it either.
function isRefusal(error: unknown): boolean {
  return isAppErrorAnswer(error) && "PathValidation" in error;
}

function nonBlank(value: string | undefined): string | undefined {
  return value !== undefined && value.trim() !== "" ? value : undefined;
}

function CalendarPage({ date, locale }: { date: Date | null; locale: string }) {
  if (date === null) {
    // The block is still arriving without its start: no date is shown rather than a wrong one.
    return (
      <div className="calendar-page-face calendar-page-pending">
        <div className="calendar-page-header">&nbsp;</div>
        <div className="calendar-page-day">…</div>
        <div className="calendar-page-weekday">&nbsp;</div>
        <div className="calendar-page-year">&nbsp;</div>
      </div>
    );
  }
  return (
    <div className="calendar-page-face">
      <div className="calendar-page-header">{date.toLocaleDateString(locale, { month: "long" }).toLocaleUpperCase(locale)}</div>
      <div className="calendar-page-day">{date.getDate()}</div>
      <div className="calendar-page-weekday">{date.toLocaleDateString(locale, { weekday: "long" }).toLocaleUpperCase(locale)}</div>
      <div className="calendar-page-year">{date.getFullYear()}</div>
    </div>
  );
}

export interface CalendarCardProps extends FenceCardProps {
  onAddToCalendar?: CalendarHandler | undefined;
  onSaveEvent?: CalendarSaver | undefined;
}

export function CalendarCard({ content, complete = true, onAddToCalendar, onSaveEvent = downloadIcs }: CalendarCardProps) {
  const t = useTranslator();
  const event = useMemo(() => parseEvent(content), [content]);
  const [today] = useState(() => new Date());
  const locale = viewLocale();
  const start = nonBlank(event.dtstart);
  const startDate = start !== undefined ? readEventTime(start)?.date : undefined;
  const shownDate = startDate ?? (complete ? today : null);
  const dateLine = start === undefined ? undefined : formatEventDates(start, nonBlank(event.dtend), locale);
  const action = useDraftAction(async () => {
    const ics = normaliseIcs(content);
    if (onAddToCalendar !== undefined) await onAddToCalendar(ics);
    else await openOutsideShell(ics);
  });
  const save = useCallback(async () => {
    const path = await onSaveEvent(normaliseIcs(content));
    return path === null ? null : t("chat.drafts.eventSaved", { path });
  }, [content, onSaveEvent, t]);
  const wayOut = useWayOut(save);
  const offersFile = action.failure !== null && !isRefusal(action.error);

  return (
    <article className="draft-card calendar-card" data-card="calendar">
      <div className="calendar-page" aria-hidden="true">
        <CalendarPage date={shownDate} locale={locale} />
        <div className="calendar-page-tear">
          <CalendarPage date={shownDate} locale={locale} />
        </div>
      </div>
      <div className="calendar-details">
        {nonBlank(event.summary) !== undefined && <h4 className="calendar-summary">{event.summary}</h4>}
        {dateLine !== undefined && <p className="calendar-when">{dateLine}</p>}
        {nonBlank(event.location) !== undefined && <p className="calendar-location">{event.location}</p>}
        {nonBlank(event.description) !== undefined && <p className="calendar-description">{event.description}</p>}
        <button type="button" className="primary draft-card-action" disabled={action.busy || !complete} onClick={action.run}>
          {t("chat.drafts.addToCalendar")}
        </button>
        <DraftFailure message={offersFile ? t("chat.drafts.noCalendarProgram") : action.failure}>
          {offersFile && <WayOutButton label={t("chat.drafts.saveEvent", { name: EVENT_FILE_NAME })} wayOut={wayOut} />}
        </DraftFailure>
      </div>
    </article>
  );
}

/** The card as the chat shows it: in the desktop shell the event goes to the native calendar command. */
export function ChatCalendarCard({ content, complete }: FenceCardProps) {
  const t = useTranslator();
  const native = isNativeShell();
  const dialogTitle = t("chat.drafts.saveEventTitle");
  const saveInShell = useCallback((ics: string) => saveCalendarEventFile(ics, dialogTitle), [dialogTitle]);
  return (
    <CalendarCard
      content={content}
      {...(complete !== undefined ? { complete } : {})}
      onAddToCalendar={native ? writeCalendarEventTempFile : undefined}
      {...(native ? { onSaveEvent: saveInShell } : {})}
    />
  );
}
