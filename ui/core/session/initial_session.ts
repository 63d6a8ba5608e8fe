// When the page's first session load has settled, whatever its outcome. Apart from the session provider
// so that the page's first script can wait on it without loading the backend client.

let settle: () => void = () => {};
const settled = new Promise<void>((resolve) => {
  settle = resolve;
});

/** Settles once the page's first session load has: the first view follows it. */
export function initialSessionSettled(): Promise<void> {
  return settled;
}

export function markInitialSessionSettled(): void {
  settle();
}
