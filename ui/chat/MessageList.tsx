// The transcript: assistant messages on the left, the user's on the right, each part by its kind, with
// the latest question pinned above the list as the conversation scrolls.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type UIEvent } from "react";

import { useTranslator } from "../app/languages";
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
  const copy = (text: string) => void navigator.clipboard?.writeText(text);
  return (
    <div className="chat-copy">
      <button type="button" onClick={() => copy(rawMarkdownOf(message))}>
        {t("chat.actions.copyRaw")}
      </button>
      <button type="button" onClick={() => copy(bubble()?.querySelector(".chat-bubble-body")?.textContent ?? "")}>
        {t("chat.actions.copyRendered")}
      </button>
    </div>
  );
}

function MessageBubble({
  message,
  chatStreaming,
  hidden,
  onInteraction,
  registerUser,
}: {
  message: DisplayMessage;
  chatStreaming: boolean;
  hidden: boolean;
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
      style={hidden ? { visibility: "hidden" } : undefined}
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

/** Which question is pinned and how visible it is, from where the questions stand in the list. */
export function pinnedQuestion(
  tops: readonly { id: string; top: number }[],
  currentlyPinned: string | null,
): { id: string | null; opacity: number } {
  if (tops.length === 0) return { id: null, opacity: 1 };
  let pinned = tops[0]!.id;
  let pinnedIndex = 0;
  tops.forEach((question, index) => {
    const distance = question.id === currentlyPinned ? PINNED_KEEP_DISTANCE : PIN_DISTANCE;
    if (question.top <= distance) {
      pinned = question.id;
      pinnedIndex = index;
    }
  });
  // The next question takes over at the pin distance; over the 100 pixels before that the header fades.
  const next = tops[pinnedIndex + 1];
  const opacity = next === undefined ? 1 : Math.min(1, Math.max(0, (next.top - PIN_DISTANCE) / PIN_DISTANCE));
  return { id: pinned, opacity };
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
  const users = useRef(new Map<string, HTMLElement>());
  const [pin, setPin] = useState<{ id: string | null; opacity: number }>({ id: null, opacity: 1 });
  const stickToBottom = useRef(true);

  const registerUser = useCallback((id: string, element: HTMLElement | null) => {
    if (element === null) users.current.delete(id);
    else users.current.set(id, element);
  }, []);

  const measure = useCallback(() => {
    const box = scroller.current;
    if (box === null) return;
    const boxTop = box.getBoundingClientRect().top;
    const tops = messages
      .filter((m) => m.role === "user")
      .flatMap((m) => {
        const element = users.current.get(m.id);
        return element === undefined ? [] : [{ id: m.id, top: element.getBoundingClientRect().top - boxTop }];
      });
    setPin((current) => {
      const next = pinnedQuestion(tops, current.id);
      return next.id === current.id && next.opacity === current.opacity ? current : next;
    });
  }, [messages]);

  useLayoutEffect(() => {
    const box = scroller.current;
    if (box !== null && stickToBottom.current) box.scrollTop = box.scrollHeight;
    measure();
  }, [messages, measure]);

  useEffect(() => {
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [measure]);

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
            <div className="chat-pinned" style={{ opacity: pin.opacity }} aria-hidden="true">
              <p>{rawUserText(pinnedMessage)}</p>
            </div>
          )}
          {messages.map((message) => (
            <MessageBubble
              key={message.id}
              message={message}
              chatStreaming={chatStreaming}
              hidden={message.id === pin.id}
              onInteraction={onInteraction}
              registerUser={registerUser}
            />
          ))}
        </>
      )}
    </div>
  );
}

function rawUserText(message: DisplayMessage): string {
  return message.parts.flatMap((p) => (p.type === "text" ? [p.content] : [])).join("\n");
}
