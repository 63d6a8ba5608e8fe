// Which keyboard-shortcut scopes are active; views switch scopes on and off as they take the focus.

import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";

export interface ShortcutScopes {
  active: ReadonlySet<string>;
  enable(scope: string): void;
  disable(scope: string): void;
}

const ShortcutScopeContext = createContext<ShortcutScopes | null>(null);

export function useShortcutScopes(): ShortcutScopes {
  const value = useContext(ShortcutScopeContext);
  if (value === null) throw new Error("useShortcutScopes must be used within a ShortcutScopeProvider");
  return value;
}

export function ShortcutScopeProvider({ initialScopes, children }: { initialScopes: readonly string[]; children: ReactNode }) {
  const [active, setActive] = useState<ReadonlySet<string>>(() => new Set(initialScopes));
  const enable = useCallback((scope: string) => setActive((s) => (s.has(scope) ? s : new Set([...s, scope]))), []);
  const disable = useCallback(
    (scope: string) =>
      setActive((s) => {
        if (!s.has(scope)) return s;
        const next = new Set(s);
        next.delete(scope);
        return next;
      }),
    [],
  );
  const value = useMemo(() => ({ active, enable, disable }), [active, enable, disable]);
  return <ShortcutScopeContext.Provider value={value}>{children}</ShortcutScopeContext.Provider>;
}
