// The plan cards shown outside a conversation holding accepted rows that were never applied: the card alone
// keeps them, so signing out or closing the window would lose them. A conversation counts its cards' rows
// where it keeps them (its snapshot).

import { createHoldCounts } from "../../../base/hold_counts";

export interface CardHolds {
  /** The card of `toolCallId` holds accepted rows until the returned function is called. */
  hold(toolCallId: string): () => void;
  /** How many plans' cards hold accepted rows now. */
  count(): number;
}

export function createCardHolds(): CardHolds {
  // By plan: a card shown twice (a remount overlapping its predecessor) holds once.
  const holders = createHoldCounts();
  return { hold: (toolCallId) => holders.hold(toolCallId), count: () => holders.size() };
}

/** The page's cards. */
export const planCardHolds = createCardHolds();
