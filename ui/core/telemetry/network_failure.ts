// A failure of the network (or an HTML page where JSON was expected, as captive portals and proxies
// answer) is the user's connection, not a fault of the page: such failures are not reported.

/** Lower-case texts whose presence in a message marks a network failure. */
export const NETWORK_FAILURE_TEXTS: readonly string[] = [
  "failed to fetch",
  "fetch failed",
  "networkerror",
  "load failed",
  "the internet connection appears to be offline",
  "is not valid json",
  "unexpected token '<'",
  "unexpected token <",
  "<!doctype",
];

export function isNetworkFailure(error: unknown): boolean {
  if (!(error instanceof Error)) return false;
  const message = error.message.toLowerCase();
  return NETWORK_FAILURE_TEXTS.some((text) => message.includes(text));
}

/** The predicate of captures that skip network failures. */
export function unlessNetworkFailure(error: unknown): boolean {
  return !isNetworkFailure(error);
}
