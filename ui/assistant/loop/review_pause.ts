// The pause that ends a run after a tool proposal: the next model call answers for the model instead.

import { pageAssistantMessage, textBlock, type ModelIdentity } from "../messages";
import { AssistantMessageEventStream } from "../proxy/stream_events";

export const REVIEW_PAUSE_TEXT = "Ready for your review.";

export class ReviewPause {
  private pending = false;
  private text: string | undefined;

  request(text?: string): void {
    this.pending = true;
    this.text = text;
  }

  /** Whether a pause was pending and its text; clears it. */
  consume(): { paused: boolean; text: string | undefined } {
    const taken = { paused: this.pending, text: this.text };
    this.reset();
    return taken;
  }

  reset(): void {
    this.pending = false;
    this.text = undefined;
  }

  hasPendingPauseRequest(): boolean {
    return this.pending;
  }
}

/** A stream of "start" and "done" for the page's own closing message; no request is made. */
export function reviewPauseStream(model: ModelIdentity, text: string = REVIEW_PAUSE_TEXT): AssistantMessageEventStream {
  const stream = new AssistantMessageEventStream();
  const message = pageAssistantMessage(model, [textBlock(text)], "stop");
  stream.push({ type: "start", partial: { ...message, content: [] } });
  stream.push({ type: "done", reason: "stop", message });
  return stream;
}
