// A performance mark set once the frame showing a view has been painted (two animation frames on: the
// first callback runs before that paint, the second after it), so the page's own timeline tells when a
// view reached the screen. The first such mark also tells the page its first view is on screen.

let firstViewPainted: () => void = () => {};
const firstView = new Promise<void>((resolve) => {
  firstViewPainted = resolve;
});

/** `painted`, when given, runs once the mark is set (at once where there are no frames to wait for). */
export function markAfterPaint(name: string, painted?: () => void): void {
  if (typeof requestAnimationFrame !== "function" || typeof performance?.mark !== "function") {
    painted?.();
    return;
  }
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      performance.mark(name);
      firstViewPainted();
      painted?.();
    }),
  );
}

/** Settles once the first view that marks its paint has been painted. */
export function firstViewOnScreen(): Promise<void> {
  return firstView;
}
