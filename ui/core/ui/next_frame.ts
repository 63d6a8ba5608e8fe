// Work coalesced to one run per painted frame: a burst of changes in one frame costs one run. A page that
// is not painting (hidden, or without animation frames) still runs it within a bound.

const NOT_PAINTING_BOUND_MS = 250;

/** Runs `work` once, at the next animation frame or after the bound; answers a cancel. */
export function onceNextFrame(work: () => void): () => void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    clearTimeout(bound);
    if (frame !== undefined) cancelAnimationFrame(frame);
    work();
  };
  const frame = typeof requestAnimationFrame === "function" ? requestAnimationFrame(run) : undefined;
  const bound = setTimeout(run, NOT_PAINTING_BOUND_MS);
  return () => {
    done = true;
    clearTimeout(bound);
    if (frame !== undefined) cancelAnimationFrame(frame);
  };
}
