// One grant token per grant scope, in the window's session storage: it survives a reload of the page
// but not a restart of the program. An unavailable or failing storage reads as "no token".

import { STORAGE_NAMES } from "../base/storage_names";

const PREFIX = STORAGE_NAMES.grantTokenPrefix;

/** Grant scopes besides a chat conversation's id. */
export const organizeGrantScope = (orgId: string) => `organize:${orgId}`;
export const taxReportGrantScope = (orgId: string, tabId: string) => `tdr:${orgId}:${tabId}`;

function storage(): Storage | undefined {
  try {
    return typeof window !== "undefined" ? window.sessionStorage : undefined;
  } catch {
    return undefined;
  }
}

export function grantTokenKey(grantConversationId: string): string {
  return PREFIX + grantConversationId;
}

export function getGrantToken(grantConversationId: string): string | undefined {
  try {
    return storage()?.getItem(grantTokenKey(grantConversationId)) ?? undefined;
  } catch {
    return undefined;
  }
}

/** The `grantToken` member of a request: the scope's stored token, left out with no scope or no token. */
export function grantTokenField(grantConversationId: string | undefined): { grantToken?: string } {
  const token = grantConversationId === undefined ? undefined : getGrantToken(grantConversationId);
  return token === undefined ? {} : { grantToken: token };
}

export function storeGrantToken(grantConversationId: string, token: string): void {
  try {
    storage()?.setItem(grantTokenKey(grantConversationId), token);
  } catch {
    // A token that cannot be kept only means the next pick creates the grant again.
  }
}

export function removeGrantToken(grantConversationId: string): void {
  try {
    storage()?.removeItem(grantTokenKey(grantConversationId));
  } catch {
    // Nothing stored, nothing to remove.
  }
}

/** Removes every stored token whose scope is not in the list; other keys are left alone. */
export function removeGrantTokensExcept(knownConversationIds: readonly string[]): void {
  try {
    const store = storage();
    if (store === undefined) return;
    const keep = new Set(knownConversationIds.map(grantTokenKey));
    const doomed: string[] = [];
    for (let i = 0; i < store.length; i += 1) {
      const key = store.key(i);
      if (key !== null && key.startsWith(PREFIX) && !keep.has(key)) doomed.push(key);
    }
    for (const key of doomed) store.removeItem(key);
  } catch {
    // As above: a failing store holds nothing the page can use.
  }
}
