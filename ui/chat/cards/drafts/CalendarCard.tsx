// An appointment drafted by the assistant, drawn as a tear-off calendar page with its details and a
// button that hands the event to the desktop's calendar program.

import { useMemo, useState } from "react";

import { isNativeShell, openExternalUrl, writeCalendarEventTempFile } from "../../../bridge";
import type { FenceCardProps } from "../../../assistant/cards/registry";
import { calendarDataUrl, formatEventDates, normaliseIcs, parseEvent, readEventTime, viewLocale } from "./ics";
import { DraftFailure, useDraftAction } from "./draft_action";

/** Hands a normalised event to wherever it opens; rejects with the reason it could not. */
export type CalendarHandler = (ics: string) => Promise<unknown>;

function downloadIcs(ics: string): void {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([ics], { type: "text/calendar;charset=utf-8" }));
  link.download = "event.ics";
  link.click();
  URL.revokeObjectURL(link.href);
}

// A page outside the desktop shell has no calendar command: the opener, else a download.
async function openOutsideShell(ics: string): Promise<void> {
  if (!(await openExternalUrl(calendarDataUrl(ics)))) downloadIcs(ics);
}

function nonBlank(value: string | undefined): string | undefined {
  return value !== undefined && value.trim() !== "" ? value : undefined;
}

function CalendarPage({ date, locale }: { date: Date; locale: string }) {
  return (
    <div className="calendar-page-face">
      <div className="calendar-page-header">{date.toLocaleDateString(locale, { month: "long" }).toLocaleUpperCase(locale)}</div>
      <div className="calendar-page-day">{date.getDate()}</div>
      <div className="calendar-page-weekday">{date.toLocaleDateString(locale, { weekday: "long" }).toLocaleUpperCase(locale)}</div>
      <div className="calendar-page-year">{date.getFullYear()}</div>
    </div>
  );
}

export function CalendarCard({ content, onAddToCalendar }: FenceCardProps & { onAddToCalendar?: CalendarHandler | undefined }) {
  const event = useMemo(() => parseEvent(content), [content]);
  const [today] = useState(() => new Date());
  const locale = viewLocale();
  const start = nonBlank(event.dtstart);
  const shownDate = (start !== undefined ? readEventTime(start)?.date : undefined) ?? today;
  const dateLine = start === undefined ? undefined : formatEventDates(start, nonBlank(event.dtend), locale);
  const action = useDraftAction(async () => {
    const ics = normaliseIcs(content);
    if (onAddToCalendar !== undefined) await onAddToCalendar(ics);
    else await openOutsideShell(ics);
  });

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
        <button type="button" className="primary draft-card-action" disabled={action.busy} onClick={action.run}>
          Add to Calendar
        </button>
        <DraftFailure message={action.failure} />
      </div>
    </article>
  );
}

/** The card as the chat shows it: in the desktop shell the event goes to the native calendar command. */
export function ChatCalendarCard({ content }: FenceCardProps) {
  return <CalendarCard content={content} onAddToCalendar={isNativeShell() ? writeCalendarEventTempFile : undefined} />;
}

