// Work over many items with a few of them in flight at a time: the backend and the native side answer
// several requests at once, but a folder of thousands must not open thousands of requests together.

/**
 * Runs `work` for every item with at most `limit` running at a time; the answers come in the items'
 * order. The first rejection rejects the whole run once the work already started has ended, and no
 * item after it is started.
 */
export async function mapBounded<T, R>(items: readonly T[], limit: number, work: (item: T, index: number) => Promise<R>): Promise<R[]> {
  const results = new Array<R>(items.length);
  let next = 0;
  let failure: { error: unknown } | undefined;
  const lane = async () => {
    while (failure === undefined && next < items.length) {
      const index = next;
      next += 1;
      try {
        results[index] = await work(items[index]!, index);
      } catch (error) {
        failure ??= { error };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, Math.min(limit, items.length)) }, lane));
  if (failure !== undefined) throw failure.error;
  return results;
}
