// The conversation a card is shown in, for what a card does under that conversation's grant (opening a
// folder or revealing a file it shows), and its organisation's naming settings, by which a card judges
// the names it proposes as Apply will.

import { createContext, useCallback, useContext, useMemo, type ReactNode } from "react";

import { useOpenPathInScope, type PathKind } from "../../core/paths";
import { DEFAULT_NAMING_SETTINGS, type NamingSettings } from "../../domain/naming";
import { pathSafeNamingSettings } from "../../organize/plan";

const CardScope = createContext<string | undefined>(undefined);
const CardNamingSettings = createContext<NamingSettings | undefined>(undefined);

export function CardScopeProvider({ grantScope, namingSettings, children }: { grantScope: string; namingSettings?: NamingSettings | undefined; children: ReactNode }) {
  return (
    <CardScope.Provider value={grantScope}>
      <CardNamingSettings.Provider value={namingSettings}>{children}</CardNamingSettings.Provider>
    </CardScope.Provider>
  );
}

/** The naming settings a run of the card's plan uses: the organisation's made path-safe, else the defaults. */
export function useCardNamingSettings(): NamingSettings {
  const settings = useContext(CardNamingSettings);
  return useMemo(() => pathSafeNamingSettings(settings ?? DEFAULT_NAMING_SETTINGS), [settings]);
}

export type CardPathOpener = (path: string, kind: PathKind) => void;

/** Opens a folder or reveals a file under the card's conversation grant; nothing outside a conversation. */
export function useCardPathOpener(): CardPathOpener | undefined {
  const scope = useContext(CardScope);
  const openPathInScope = useOpenPathInScope();
  const open = useCallback<CardPathOpener>(
    (path, kind) => {
      if (scope !== undefined) openPathInScope(scope, path, kind);
    },
    [scope, openPathInScope],
  );
  return scope === undefined ? undefined : open;
}
