// The plan cards holding accepted rows that were never applied: the card alone keeps them, so signing out
// or closing the window would lose them.

export interface CardHolds {
  /** The card of `toolCallId` holds accepted rows until the returned function is called. */
  hold(toolCallId: string): () => void;
  /** How many plans' cards hold accepted rows now. */
  count(): number;
}

export function createCardHolds(): CardHolds {
  // By plan: a card shown twice (a remount overlapping its predecessor) holds once.
  const holders = new Map<string, number>();
  return {
    hold(toolCallId) {
      holders.set(toolCallId, (holders.get(toolCallId) ?? 0) + 1);
      let released = false;
      return () => {
        if (released) return;
        released = true;
        const left = (holders.get(toolCallId) ?? 1) - 1;
        if (left > 0) holders.set(toolCallId, left);
        else holders.delete(toolCallId);
      };
    },
    count: () => holders.size,
  };
}

/** The page's cards. */
export const planCardHolds = createCardHolds();
