// The messages of one language for every view below. Keyed by the language, so a change of language
// mounts every view afresh; stores outside the views keep their state.

import { createContext, useContext, useMemo, type ReactNode } from "react";

import type { FlatMessages, TextGroup } from "./catalogue";
import type { Locale } from "./locales";
import { useLocale } from "./LocaleProvider";
import { createTranslator, messagesOf, scopeTranslator, type ScopedTranslate, type Translate } from "./messages";

interface MessageContextValue {
  locale: Locale;
  translate: Translate;
}

const MessageContext = createContext<MessageContextValue | null>(null);

export function MessageProvider({ locale, messages, children }: { locale: Locale; messages: FlatMessages; children: ReactNode }) {
  const value = useMemo(() => ({ locale, translate: createTranslator(locale, messages) }), [locale, messages]);
  return <MessageContext.Provider value={value}>{children}</MessageContext.Provider>;
}

/** The message provider of the current language, rebuilt whenever the language changes. */
export function CurrentLanguageMessages({ children }: { children: ReactNode }) {
  const { locale } = useLocale();
  return (
    <MessageProvider key={locale} locale={locale} messages={messagesOf(locale)}>
      {children}
    </MessageProvider>
  );
}

function useMessageContext(): MessageContextValue {
  const value = useContext(MessageContext);
  if (value === null) throw new Error("useTranslator must be used within a MessageProvider");
  return value;
}

export function useTranslator(): Translate {
  return useMessageContext().translate;
}

export function useScopedTranslator<G extends TextGroup>(group: G): ScopedTranslate<G> {
  const { translate } = useMessageContext();
  return useMemo(() => scopeTranslator(translate, group), [translate, group]);
}
