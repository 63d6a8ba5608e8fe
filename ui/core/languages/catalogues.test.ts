import { describe, expect, it } from "vitest";

import { messagesOf } from "./all_messages";
import { loadMessages, loadedMessages } from "./catalogues";
import { LOCALES } from "./locales";

describe("catalogues loaded one language at a time", () => {
  it.each(LOCALES.map((l) => l.code))("%s loads the same texts as the full set, once", async (locale) => {
    const [first, second] = await Promise.all([loadMessages(locale), loadMessages(locale)]);
    expect(first).toEqual(messagesOf(locale));
    expect(second).toBe(first);
    expect(loadedMessages(locale)).toBe(first);
    expect(await loadMessages(locale)).toBe(first);
  });
});
