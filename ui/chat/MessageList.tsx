// The transcript: assistant messages on the left, the user's on the right, each part by its kind, with
// the latest question pinned above the list as the conversation scrolls.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type UIEvent } from "react";

import { useTranslator } from "../app/languages";
import { RenderBoundary } from "../app/ui/render_boundary";
import { PlainMarkdown } from "../markdown/PlainMarkdown";
import { useToast } from "../app/ui/toast";
import { copyText } from "../reports/copy_text";
import { OPERATION_TOOLS, toolCardFor, type ToolInteraction } from "./cards/registry";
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
  cover,
  onInteraction,
  registerUser,
}: {
  message: DisplayMessage;
  chatStreaming: boolean;
  /** The pinned question's cover in the list, if this is that question. */
  cover: PinnedCover | undefined;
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
      style={coverStyle(cover)}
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
 * How much of the pinned question the list hides under the header: all of it ("whole") when the header
 * shows the whole question, else the pixels from its top down to the header's lower edge, at least the
 * header's height, so that the rest of a long question stays in view below the clamped header instead of
 * leaving a blank bubble's height behind it.
 */
export type PinnedCover = "whole" | number;

export function pinnedCover(
  question: { top: number; height: number },
  header: { bottom: number; height: number } | null,
): PinnedCover {
  if (header === null) return "whole";
  const cover = Math.max(header.bottom - question.top, header.height);
  // A pixel of rounding between the two boxes is not a line the header left out.
  return cover >= question.height - 1 ? "whole" : Math.ceil(cover);
}

function coverStyle(cover: PinnedCover | undefined): CSSProperties | undefined {
  if (cover === undefined) return undefined;
  if (cover === "whole") return { visibility: "hidden" };
  const clip = `inset(${cover}px 0 0 0)`;
  return { clipPath: clip, WebkitClipPath: clip };
}

/**
 * Which question is pinned and how visible the header's text is, from where the questions stand in the
 * list. A question takes over only once the one before it has left the view: in a short transcript the
 * next question stands within the pin distance before anything has scrolled, and the header must not lie
 * over the first one still shown in its place. The text fades over the last pixels before the next one
 * takes over, while that one nears the pin line or while the pinned one leaves the view, whichever is later.
 */
export function pinnedQuestion(
  questions: readonly { id: string; top: number; height: number }[],
  currentlyPinned: string | null,
): { id: string | null; opacity: number } {
  if (questions.length === 0) return { id: null, opacity: 1 };
  let pinnedIndex = 0;
  questions.forEach((question, index) => {
    const distance = question.id === currentlyPinned ? PINNED_KEEP_DISTANCE : PIN_DISTANCE;
    const before = questions[index - 1];
    if (index > 0 && question.top <= distance && before !== undefined && before.top + before.height <= 0) pinnedIndex = index;
  });
  const pinned = questions[pinnedIndex]!;
  const next = questions[pinnedIndex + 1];
  if (next === undefined) return { id: pinned.id, opacity: 1 };
  const clamp = (value: number) => Math.min(1, Math.max(0, value));
  const nearing = clamp((next.top - PIN_DISTANCE) / PIN_DISTANCE);
  const leaving = clamp((pinned.top + pinned.height) / Math.max(1, Math.min(pinned.height, PIN_DISTANCE)));
  return { id: pinned.id, opacity: Math.max(nearing, leaving) };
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
  const header = useRef<HTMLParagraphElement>(null);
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
    const shown = header.current;
    const headerRect = shown?.getBoundingClientRect();
    setPin((current) => {
      const next = pinnedQuestion(questions, current.id);
      const question = questions.find((q) => q.id === next.id);
      // The header's size counts only once it shows this question; a newly pinned one is measured again when drawn.
      const headerBox =
        shown !== null && headerRect !== undefined && shown.dataset["messageId"] === next.id
          ? { bottom: headerRect.bottom - boxTop, height: headerRect.height }
          : null;
      const cover = question === undefined ? "whole" : pinnedCover(question, headerBox);
      return next.id === current.id && next.opacity === current.opacity && cover === current.cover ? current : { ...next, cover };
    });
  }, [messages]);

  useLayoutEffect(() => {
    const box = scroller.current;
    if (box !== null && stickToBottom.current) box.scrollTop = box.scrollHeight;
    measure();
  }, [messages, measure]);

  useLayoutEffect(measure, [pin.id, measure]);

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
    <div className="chat-transcript" ref={scroller} onScroll={onScroll} role="log" aria-label={t("chat.emptyState.title")}>
      {messages.length === 0 ? (
        <div className="chat-empty">
          <h2>{t("chat.emptyState.title")}</h2>
          <p>{t("chat.emptyState.description")}</p>
        </div>
      ) : (
        <>
          {pinnedMessage !== undefined && (
            <div className="chat-pinned" aria-hidden="true">
              {/* Only the text fades: the bubble stays opaque, so the list never shows through under it. */}
              <p ref={header} data-message-id={pinnedMessage.id}>
                <span style={{ opacity: pin.opacity }}>{rawUserText(pinnedMessage)}</span>
              </p>
            </div>
          )}
          {messages.map((message) => (
            // One row that fails to render shows its text as written; the rest of the conversation stays.
            <RenderBoundary key={message.id} region="chat-row" resetKey={rowKey(message)} fallback={<FailedRow message={message} />}>
              <MessageBubble
                message={message}
                chatStreaming={chatStreaming}
                cover={message.id === pin.id ? pin.cover : undefined}
                onInteraction={onInteraction}
                registerUser={registerUser}
              />
            </RenderBoundary>
          ))}
        </>
      )}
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
