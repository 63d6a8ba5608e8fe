// The events of one streamed model answer, as the run loop reads them.

import type { AssistantMessage, StopReason, ToolCall } from "../messages";

interface Indexed {
  contentIndex: number;
  partial: AssistantMessage;
}

export type AssistantMessageEvent =
  | { type: "start"; partial: AssistantMessage }
  | ({ type: "text_start" } & Indexed)
  | ({ type: "text_delta"; delta: string } & Indexed)
  | ({ type: "text_end"; content: string } & Indexed)
  | ({ type: "thinking_start" } & Indexed)
  | ({ type: "thinking_delta"; delta: string } & Indexed)
  | ({ type: "thinking_end"; content: string } & Indexed)
  | ({ type: "toolcall_start" } & Indexed)
  | ({ type: "toolcall_delta"; delta: string } & Indexed)
  | ({ type: "toolcall_end"; toolCall: ToolCall } & Indexed)
  | { type: "done"; reason: StopReason; message: AssistantMessage }
  | { type: "error"; reason: StopReason; error: AssistantMessage };

/**
 * An asynchronous sequence of events with the final message as `result()`. The producer pushes and ends;
 * one consumer iterates. A "done" or "error" event settles the result and closes the sequence.
 */
export class AssistantMessageEventStream implements AsyncIterable<AssistantMessageEvent> {
  private readonly queue: AssistantMessageEvent[] = [];
  private waiting: ((next: IteratorResult<AssistantMessageEvent>) => void) | undefined;
  private ended = false;
  private settle!: (message: AssistantMessage) => void;
  private readonly final: Promise<AssistantMessage>;
  private settled = false;

  constructor() {
    this.final = new Promise((resolve) => (this.settle = resolve));
  }

  push(event: AssistantMessageEvent): void {
    if (this.ended) return;
    if (event.type === "done" || event.type === "error") {
      this.settled = true;
      this.settle(event.type === "done" ? event.message : event.error);
    }
    this.deliver(event);
    if (this.settled) this.end();
  }

  end(): void {
    if (this.ended) return;
    this.ended = true;
    const waiting = this.waiting;
    this.waiting = undefined;
    waiting?.({ done: true, value: undefined });
  }

  /** Whether a final message has been pushed. */
  hasResult(): boolean {
    return this.settled;
  }

  /** The final assistant message; resolves once a "done" or "error" event has been pushed. */
  result(): Promise<AssistantMessage> {
    return this.final;
  }

  private deliver(event: AssistantMessageEvent): void {
    const waiting = this.waiting;
    if (waiting !== undefined) {
      this.waiting = undefined;
      waiting({ done: false, value: event });
    } else {
      this.queue.push(event);
    }
  }

  [Symbol.asyncIterator](): AsyncIterator<AssistantMessageEvent> {
    return {
      next: () => {
        const event = this.queue.shift();
        if (event !== undefined) return Promise.resolve({ done: false, value: event });
        if (this.ended) return Promise.resolve({ done: true, value: undefined });
        return new Promise((resolve) => (this.waiting = resolve));
      },
    };
  }
}
