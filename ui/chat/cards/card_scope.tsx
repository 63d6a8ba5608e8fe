// The conversation a card is shown in, for what a card does under that conversation's grant (opening a
// folder or revealing a file it shows), its organisation's naming settings, by which a card judges the
// names it proposes as Apply will, and where the conversation keeps the rows set on its plan cards.

import { createContext, useCallback, useContext, useMemo, type ReactNode } from "react";

import { useOpenPathInScope, type PathKind } from "../../core/paths";
import { DEFAULT_NAMING_SETTINGS, type NamingSettings } from "../../domain/naming";
import { pathSafeNamingSettings } from "../../organize/plan";
import type { PlanSelection } from "../chat_snapshots";

/** Where a conversation keeps its plan cards' rows while a card is not shown (its tab is in the back). */
export interface PlanSelectionKeeper {
  get(toolCallId: string): PlanSelection | undefined;
  /** Undefined forgets the rows. */
  keep(toolCallId: string, selection: PlanSelection | undefined): void;
}

const CardScope = createContext<string | undefined>(undefined);
const CardNamingSettings = createContext<NamingSettings | undefined>(undefined);
const CardSelections = createContext<PlanSelectionKeeper | undefined>(undefined);

export function CardScopeProvider({
  grantScope,
  namingSettings,
  selections,
  children,
}: {
  grantScope: string;
  namingSettings?: NamingSettings | undefined;
  selections?: PlanSelectionKeeper | undefined;
  children: ReactNode;
}) {
  return (
    <CardScope.Provider value={grantScope}>
      <CardNamingSettings.Provider value={namingSettings}>
        <CardSelections.Provider value={selections}>{children}</CardSelections.Provider>
      </CardNamingSettings.Provider>
    </CardScope.Provider>
  );
}

/** The conversation's keeper of plan card rows; none for a card shown on its own, which keeps them itself. */
export function useCardSelections(): PlanSelectionKeeper | undefined {
  return useContext(CardSelections);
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
