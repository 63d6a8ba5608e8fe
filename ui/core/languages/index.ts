export type { KeyIn, TextGroup, TextKey } from "./catalogue";
export { LOCALES, DEFAULT_LOCALE, isLocale, localeOrDefault, type Locale } from "./locales";
export { LocaleProvider, useLocale } from "./LocaleProvider";
export { CurrentLanguageMessages, MessageProvider, useScopedTranslator, useTranslator } from "./MessageProvider";
export { createTranslator, scopeTranslator, type MessageValues, type ScopedTranslate, type Translate } from "./messages";
export { loadMessages, loadStartingMessages, loadedMessages } from "./catalogues";
export { messagesOf } from "./all_messages";
