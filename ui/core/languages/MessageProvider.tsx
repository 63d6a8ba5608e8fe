// The messages of one language for every view below. Keyed by the language, so a change of language
// mounts every view afresh; stores outside the views keep their state.

import { createContext, useContext, useEffect, useMemo, useReducer, useRef, type ReactNode } from "react";

import type { FlatMessages, TextGroup } from "./catalogue";
import type { Locale } from "./locales";
import { useLocale } from "./LocaleProvider";
import { loadMessages, loadedMessages, reportMessagesLoadFailure } from "./catalogues";
import { DEFAULT_LOCALE } from "./locales";
import { createTranslator, scopeTranslator, type ScopedTranslate, type Translate } from "./messages";

interface MessageContextValue {
  locale: Locale;
  translate: Translate;
}

const MessageContext = createContext<MessageContextValue | null>(null);

export function MessageProvider({ locale, messages, children }: { locale: Locale; messages: FlatMessages; children: ReactNode }) {
  const value = useMemo(() => ({ locale, translate: createTranslator(locale, messages) }), [locale, messages]);
  return <MessageContext.Provider value={value}>{children}</MessageContext.Provider>;
}

interface ShownMessages {
  locale: Locale;
  messages: FlatMessages;
}

/**
 * The message provider of the current language, rebuilt whenever the language changes. A language whose
 * catalogue is still loading is shown once it has arrived; until then the views keep the language they
 * had (the page loads its first one before it renders).
 */
export function CurrentLanguageMessages({ children }: { children: ReactNode }) {
  const { locale } = useLocale();
  const ready = loadedMessages(locale);
  const [, arrived] = useReducer((n: number) => n + 1, 0);
  const last = useRef<ShownMessages | null>(null);
  useEffect(() => {
    if (ready !== undefined) return;
    let active = true;
    loadMessages(locale).then(
      () => active && arrived(),
      (error: unknown) => reportMessagesLoadFailure(locale, error),
    );
    return () => {
      active = false;
    };
  }, [locale, ready]);
  const fallback = loadedMessages(DEFAULT_LOCALE);
  const shown = ready !== undefined ? { locale, messages: ready } : last.current ?? (fallback && { locale: DEFAULT_LOCALE, messages: fallback });
  // No catalogue at all (the build lacks it): the views show their keys rather than nothing.
  last.current = shown ?? { locale, messages: {} };
  return (
    <MessageProvider key={last.current.locale} locale={last.current.locale} messages={last.current.messages}>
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
