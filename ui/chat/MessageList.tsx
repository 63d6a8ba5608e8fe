// The transcript: assistant messages on the left, the user's on the right, each part by its kind, with
// the question being read pinned in a strip above the list.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type UIEvent } from "react";

import { useTranslator } from "../core/languages";
import { RenderBoundary } from "../core/ui/render_boundary";
import { PlainMarkdown } from "../markdown/PlainMarkdown";
import { useToast } from "../core/ui/toast";
import { copyText } from "../reports/copy_text";
import { OPERATION_TOOLS, toolCardFor, type ToolInteraction } from "../assistant/cards/registry";
import { MarkdownText } from "./MarkdownText";
import { rawMarkdownOf, type DisplayMessage, type DisplayPart } from "./transcript";

const PIN_DISTANCE = 100;
const PINNED_KEEP_DISTANCE = 120;

function ThinkingBlock({ content, streaming }: { content: string; streaming: boolean }) {
  const t = useTranslator();
  const [toggled, setToggled] = useState<boolean | null>(null);
  const open = toggled ?? streaming;
  return (
    <details className="chat-thinking" open={open} onToggle={(event) => {
      const next = (event.target as HTMLDetailsElement).open;
      if (next !== open) setToggled(next);
    }}>
      <summary>{t("chat.thinking.label")}</summary>
      <p>{content}</p>
    </details>
  );
}

function Loader({ text }: { text: string }) {
  return (
    <span className="chat-loader" role="status">
      <span className="chat-loader-dots" aria-hidden="true" />
      {text}
    </span>
  );
}

interface PartProps {
  part: DisplayPart;
  message: DisplayMessage;
  isLast: boolean;
  chatStreaming: boolean;
  onInteraction: ToolInteraction;
}

function Part({ part, message, isLast, chatStreaming, onInteraction }: PartProps) {
  const t = useTranslator();
  switch (part.type) {
    case "text":
      return message.role === "user" ? <p className="chat-user-text">{part.content}</p> : <MarkdownText content={part.content} />;
    case "thinking":
      return <ThinkingBlock content={part.content} streaming={message.streaming} />;
    case "loader":
      return message.streaming && isLast ? <Loader text={t("chat.loader.thinking")} /> : null;
    case "compaction-notice":
      return (
        <p className="chat-compaction">
          {t("chat.input.compactionSummaryLabel")}: {part.content}
        </p>
      );
    case "image":
      return <span className="md-image-alt">{part.name}</span>;
    case "tool-call": {
      const Card = toolCardFor(part.name);
      if (Card !== undefined) {
        const operations = part.input["operations"];
        const inputStreaming = OPERATION_TOOLS.has(part.name) && chatStreaming && !(Array.isArray(operations) && operations.length > 0);
        return (
          <Card
            toolCallId={part.toolCallId}
            name={part.name}
            input={part.input}
            output={part.output}
            state={part.state}
            isStreaming={chatStreaming}
            inputStreaming={inputStreaming}
            onInteraction={onInteraction}
          />
        );
      }
      if (part.output !== undefined && !message.streaming) {
        return (
          <span className="chat-tool-chip" data-tool={part.name}>
            ✓ {t("chat.toolCall.completed")}
          </span>
        );
      }
      if (part.output === undefined && message.streaming && isLast) return <Loader text={t("chat.loader.usingTools")} />;
      if (part.output === undefined && chatStreaming && isLast) return <Loader text={t("chat.loader.usingTools")} />;
      return null;
    }
    default:
      return null;
  }
}

function visibleParts(message: DisplayMessage): DisplayPart[] {
  return message.parts.filter((part) => part.type !== "loader" || message.streaming);
}

function CopyButtons({ message, bubble }: { message: DisplayMessage; bubble: () => HTMLElement | null }) {
  const t = useTranslator();
  const toast = useToast();
  // As the report's Copy: the outcome is said either way, and a failure is never left unhandled.
  const copy = async (text: string) => {
    try {
      await copyText(text);
      toast({ title: t("chat.actions.messageCopied") });
    } catch (error) {
      console.warn("[chat] copy failed", error);
      toast({ title: t("chat.actions.copyFailed"), variant: "destructive" });
    }
  };
  return (
    <div className="chat-copy">
      <button type="button" onClick={() => void copy(rawMarkdownOf(message))}>
        {t("chat.actions.copyRaw")}
      </button>
      <button type="button" onClick={() => void copy(bubble()?.querySelector(".chat-bubble-body")?.textContent ?? "")}>
        {t("chat.actions.copyRendered")}
      </button>
    </div>
  );
}

function MessageBubble({
  message,
  chatStreaming,
  pinned,
  onInteraction,
  registerUser,
}: {
  message: DisplayMessage;
  chatStreaming: boolean;
  /** Shown in the strip above the list instead: how much of it is hidden here, its room kept so the list does not move. */
  pinned: PinnedCover | undefined;
  onInteraction: ToolInteraction;
  registerUser: (id: string, element: HTMLElement | null) => void;
}) {
  const ref = useRef<HTMLDivElement | null>(null);
  const parts = visibleParts(message);
  if (parts.length === 0) return null;
  const isAssistant = message.role === "assistant";
  const copyable =
    isAssistant && !message.streaming && parts.some((p) => p.type === "text") && !parts.some((p) => p.type === "tool-call");
  return (
    <div
      ref={(element) => {
        ref.current = element;
        if (!isAssistant) registerUser(message.id, element);
      }}
      className={`chat-message chat-message-${message.role}`}
      data-message-id={message.id}
      style={coverStyle(pinned)}
    >
      {isAssistant && (
        <span className="chat-avatar" aria-hidden="true">
          O
        </span>
      )}
      <div className="chat-bubble">
        <div className="chat-bubble-body">
          {parts.map((part, index) => (
            <Part
              key={index}
              part={part}
              message={message}
              isLast={index === parts.length - 1}
              chatStreaming={chatStreaming}
              onInteraction={onInteraction}
            />
          ))}
        </div>
        {copyable && <CopyButtons message={message} bubble={() => ref.current} />}
      </div>
    </div>
  );
}

/**
 * Which question the header above the list shows, from where the questions stand relative to the list's
 * visible top: the latest one that has scrolled up to within 100 pixels of it (120 for the one pinned
 * already, so that it does not flicker at the line), else the first. As the next question nears the line
 * (over the 100 pixels before it) the header fades in proportion to the remaining distance, and that one
 * takes over at the line. A question not laid out (no height) has not scrolled anywhere.
 */
export function pinnedQuestion(
  questions: readonly { id: string; top: number; height: number }[],
  currentlyPinned: string | null,
): { id: string | null; opacity: number } {
  if (questions.length === 0) return { id: null, opacity: 1 };
  let pinnedIndex = 0;
  questions.forEach((question, index) => {
    const distance = question.id === currentlyPinned ? PINNED_KEEP_DISTANCE : PIN_DISTANCE;
    if (question.height > 0 && question.top <= distance) pinnedIndex = index;
  });
  const pinned = questions[pinnedIndex]!;
  const next = questions[pinnedIndex + 1];
  if (next === undefined) return { id: pinned.id, opacity: 1 };
  return { id: pinned.id, opacity: Math.min(1, Math.max(0, (next.top - PIN_DISTANCE) / PIN_DISTANCE)) };
}

/**
 * How much of the pinned question the list hides: all of it ("whole") when the header shows all of it,
 * else the lines the header shows (their height from the question's top), so that the rest of a long
 * question stays readable in the list instead of leaving a blank of its height.
 */
export type PinnedCover = "whole" | number;

export function pinnedCover(questionHeight: number, shownHeight: number | null): PinnedCover {
  // A header not laid out yet shows nothing to measure.
  if (shownHeight === null || shownHeight <= 0) return "whole";
  // A pixel of rounding between the two boxes is not a line the header left out.
  return shownHeight >= questionHeight - 1 ? "whole" : Math.ceil(shownHeight);
}

function coverStyle(cover: PinnedCover | undefined): CSSProperties | undefined {
  if (cover === undefined) return undefined;
  if (cover === "whole") return { visibility: "hidden" };
  const clip = `inset(${cover}px 0 0 0)`;
  return { clipPath: clip, WebkitClipPath: clip };
}

/**
 * How far the list scrolls when the header above it appears, goes or changes its height (the first question
 * arrives, the transcript empties): by as much as the list's top moved, so the rows stay where the reader
 * sees them. A list kept at its end stays at its end.
 */
export function scrollAfterHeaderChange(
  list: { scrollTop: number; scrollHeight: number },
  heightBefore: number,
  heightNow: number,
  atEnd: boolean,
): number {
  if (atEnd) return list.scrollHeight;
  return Math.max(0, list.scrollTop + heightNow - heightBefore);
}

export function MessageList({
  messages,
  chatStreaming,
  onInteraction,
}: {
  messages: readonly DisplayMessage[];
  chatStreaming: boolean;
  onInteraction: ToolInteraction;
}) {
  const t = useTranslator();
  const scroller = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLDivElement>(null);
  const headerHeight = useRef(0);
  const users = useRef(new Map<string, HTMLElement>());
  const [pin, setPin] = useState<{ id: string | null; opacity: number; cover: PinnedCover }>({ id: null, opacity: 1, cover: "whole" });
  const stickToBottom = useRef(true);

  const registerUser = useCallback((id: string, element: HTMLElement | null) => {
    if (element === null) users.current.delete(id);
    else users.current.set(id, element);
  }, []);

  const measure = useCallback(() => {
    const box = scroller.current;
    if (box === null) return;
    const boxTop = box.getBoundingClientRect().top;
    const questions = messages
      .filter((m) => m.role === "user")
      .flatMap((m) => {
        const element = users.current.get(m.id);
        if (element === undefined) return [];
        const rect = element.getBoundingClientRect();
        return [{ id: m.id, top: rect.top - boxTop, height: rect.height }];
      });
    const shown = header.current?.querySelector("p");
    setPin((current) => {
      const next = pinnedQuestion(questions, current.id);
      const question = questions.find((q) => q.id === next.id);
      // What the header shows counts only once it shows this question; a newly pinned one is measured again when drawn.
      const shownHeight = shown != null && shown.dataset["messageId"] === next.id ? shown.getBoundingClientRect().height : null;
      const cover = question === undefined ? "whole" : pinnedCover(question.height, shownHeight);
      return next.id === current.id && next.opacity === current.opacity && cover === current.cover ? current : { ...next, cover };
    });
  }, [messages]);

  useLayoutEffect(() => {
    const box = scroller.current;
    if (box !== null && stickToBottom.current) box.scrollTop = box.scrollHeight;
    measure();
  }, [messages, measure]);

  // The header takes its own room above the list, never any of the list's, and keeps one height while
  // questions hand over: only when it appears or goes does the list's top move, and the list scrolls by as
  // much before the questions are measured again.
  useLayoutEffect(() => {
    const box = scroller.current;
    const height = header.current?.offsetHeight ?? 0;
    if (box !== null && height !== headerHeight.current) {
      box.scrollTop = scrollAfterHeaderChange(box, headerHeight.current, height, stickToBottom.current);
    }
    headerHeight.current = height;
    measure();
  }, [pin.id, measure]);

  // The rows change height without a scroll or a new message (the window's or the input's size, a block
  // opened, fonts arriving): the questions are measured again. The list does not jump to its end then,
  // which would move a card's controls from under the reader's pointer.
  useEffect(() => {
    const box = scroller.current;
    if (box === null || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => measure());
    observer.observe(box);
    for (const row of box.children) observer.observe(row);
    return () => observer.disconnect();
  }, [messages, measure]);

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const box = event.currentTarget;
    stickToBottom.current = box.scrollHeight - box.scrollTop - box.clientHeight < 40;
    measure();
  };

  const pinnedMessage = messages.find((m) => m.id === pin.id);
  return (
    <div className="chat-transcript-frame">
      {pinnedMessage !== undefined && (
        // Above the list, not over it: no row ever lies under the header, so none is covered or unclickable.
        <div className="chat-pinned" ref={header} aria-hidden="true">
          <p data-message-id={pinnedMessage.id} style={{ opacity: pin.opacity }}>
            {rawUserText(pinnedMessage)}
          </p>
        </div>
      )}
      <div className="chat-transcript" ref={scroller} onScroll={onScroll} role="log" aria-label={t("chat.emptyState.title")}>
        {messages.length === 0 ? (
          <div className="chat-empty">
            <h2>{t("chat.emptyState.title")}</h2>
            <p>{t("chat.emptyState.description")}</p>
          </div>
        ) : (
          messages.map((message) => (
            // One row that fails to render shows its text as written; the rest of the conversation stays.
            <RenderBoundary key={message.id} region="chat-row" resetKey={rowKey(message)} fallback={<FailedRow message={message} />}>
              <MessageBubble
                message={message}
                chatStreaming={chatStreaming}
                pinned={message.id === pin.id ? pin.cover : undefined}
                onInteraction={onInteraction}
                registerUser={registerUser}
              />
            </RenderBoundary>
          ))
        )}
      </div>
    </div>
  );
}

/** What a failed row is tried again for: the transcript is derived anew on every change, its rows with it. */
function rowKey(message: DisplayMessage): string {
  return `${message.streaming ? "s" : "d"}${message.parts.length}:${rawMarkdownOf(message)}`;
}

function FailedRow({ message }: { message: DisplayMessage }) {
  const t = useTranslator();
  const text = rawMarkdownOf(message);
  return (
    <div className={`chat-message chat-message-${message.role} chat-message-failed`} data-message-id={message.id}>
      <div className="chat-bubble">
        <div className="chat-bubble-body">
          <p className="chat-row-failed" role="note">{t("chat.rowFailed")}</p>
          {text !== "" && <PlainMarkdown text={text} />}
        </div>
      </div>
    </div>
  );
}

function rawUserText(message: DisplayMessage): string {
  return message.parts.flatMap((p) => (p.type === "text" ? [p.content] : [])).join("\n");
}
