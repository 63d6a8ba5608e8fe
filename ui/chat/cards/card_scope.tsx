// The conversation a card is shown in, for what a card does under that conversation's grant (opening a
// folder or revealing a file it shows).

import { createContext, useCallback, useContext, type ReactNode } from "react";

import { useOpenPathInScope, type PathKind } from "../../core/paths";

const CardScope = createContext<string | undefined>(undefined);

export function CardScopeProvider({ grantScope, children }: { grantScope: string; children: ReactNode }) {
  return <CardScope.Provider value={grantScope}>{children}</CardScope.Provider>;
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
