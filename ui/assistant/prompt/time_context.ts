// The user's clock, so the model can resolve "today" or "in five hours" and write UTC times for events.

export interface TimeContext {
  nowLocal: string;
  timeZone: string;
  nowUtc: string;
  utcOffsetMinutes: number;
}

export function resolvedTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "Etc/UTC";
  } catch {
    return "Etc/UTC";
  }
}

export function timeContextAt(now: Date, timeZone: string = resolvedTimeZone(), locale?: string): TimeContext {
  let nowLocal: string;
  try {
    nowLocal = new Intl.DateTimeFormat(locale, {
      weekday: "long",
      year: "numeric",
      month: "long",
      day: "numeric",
      hour: "numeric",
      minute: "2-digit",
      second: "2-digit",
      timeZoneName: "long",
      timeZone,
    }).format(now);
  } catch {
    nowLocal = now.toString();
  }
  return { nowLocal, timeZone, nowUtc: now.toISOString(), utcOffsetMinutes: offsetMinutesEast(now, timeZone) };
}

/** Minutes east of UTC in the zone at that instant (-300 for UTC-5). */
function offsetMinutesEast(now: Date, timeZone: string): number {
  try {
    const parts = new Intl.DateTimeFormat("en-US", {
      timeZone,
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
    }).formatToParts(now);
    const part = (type: string) => Number(parts.find((p) => p.type === type)?.value ?? "0");
    const asUtc = Date.UTC(part("year"), part("month") - 1, part("day"), part("hour"), part("minute"), part("second"));
    return Math.round((asUtc - Math.floor(now.getTime() / 1000) * 1000) / 60_000);
  } catch {
    return -now.getTimezoneOffset();
  }
}
