// A performance mark set once the frame showing a view has been painted (two animation frames on: the
// first callback runs before that paint, the second after it), so the page's own timeline tells when a
// view reached the screen. The first such mark also tells the page its first view is on screen.

let firstViewPainted: () => void = () => {};
const firstView = new Promise<void>((resolve) => {
  firstViewPainted = resolve;
});

export function markAfterPaint(name: string): void {
  if (typeof requestAnimationFrame !== "function" || typeof performance?.mark !== "function") return;
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      performance.mark(name);
      firstViewPainted();
    }),
  );
}

/** Settles once the first view that marks its paint has been painted. */
export function firstViewOnScreen(): Promise<void> {
  return firstView;
}
