// A performance mark set once the frame showing a view has been painted (two animation frames on: the
// first callback runs before that paint, the second after it), so the page's own timeline tells when a
// view reached the screen.
export function markAfterPaint(name: string): void {
  if (typeof requestAnimationFrame !== "function" || typeof performance?.mark !== "function") return;
  requestAnimationFrame(() => requestAnimationFrame(() => performance.mark(name)));
}
