/**
 * Tells the launcher that runs this start from its bundle (dist/src/launch.cjs) that the stand-in now
 * answers requests: it keeps a code cache of what the start compiled. Without that launcher, nothing.
 */
export function tellLauncherAnswering(): void {
  const hook = (globalThis as Record<symbol, unknown>)[Symbol.for('ondrel.devbackend.answering')];
  if (typeof hook === 'function') hook();
}
