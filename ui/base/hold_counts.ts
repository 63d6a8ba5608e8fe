// Keys that any number of holders hold at once (a view shown twice while one remounts, two uploads of one
// folder): a key stays held until every hold on it is released, and each hold is released once.

export interface HoldCounts {
  /** Holds `key` until the returned function is first called; that call answers true, later ones false. */
  hold(key: string): () => boolean;
  isHeld(key: string): boolean;
  /** How many keys are held now. */
  size(): number;
}

export function createHoldCounts(): HoldCounts {
  const holders = new Map<string, number>();
  return {
    hold(key) {
      holders.set(key, (holders.get(key) ?? 0) + 1);
      let released = false;
      return () => {
        if (released) return false;
        released = true;
        const left = (holders.get(key) ?? 1) - 1;
        if (left > 0) holders.set(key, left);
        else holders.delete(key);
        return true;
      };
    },
    isHeld: (key) => holders.has(key),
    size: () => holders.size,
  };
}
