// The chat's input box and toolbar: Enter sends, Shift+Enter breaks the line, Stop during a run; the
// mode and model pickers, the context meter, the attach menu and the (not yet available) dictation.

import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent, type PointerEvent } from "react";

import { useTranslator } from "../core/languages";
import type { ModelOption } from "../assistant/models/model_registry";
import { ASSISTANT_MODES, type AssistantMode } from "../assistant/prompt/modes";

export const INPUT_MIN_HEIGHT = 112;
const INPUT_START_HEIGHT = 140;
const INPUT_MAX_HEIGHT = 480;
export const INPUT_KEY_STEP = 24;

/** The tallest the input may be in a window of that height. */
export function inputMaxHeight(windowHeight: number): number {
  return Math.max(INPUT_MIN_HEIGHT, Math.min(Math.floor(windowHeight / 2), INPUT_MAX_HEIGHT));
}

export function clampInputHeight(height: number, windowHeight: number): number {
  return Math.min(Math.max(height, INPUT_MIN_HEIGHT), inputMaxHeight(windowHeight));
}

function useInputHeight() {
  const [height, setHeight] = useState(() => Math.min(INPUT_START_HEIGHT, inputMaxHeight(window.innerHeight)));
  useEffect(() => {
    const shrink = () => setHeight((h) => clampInputHeight(h, window.innerHeight));
    window.addEventListener("resize", shrink);
    return () => window.removeEventListener("resize", shrink);
  }, []);
  return [height, (next: number) => setHeight(clampInputHeight(next, window.innerHeight))] as const;
}

// A pie, not a ring: an almost empty ring beside the model menu reads as a spinner while nothing runs.
// Any use at all shows as a sliver, so the gauge never looks like an empty loading circle.
export const METER_MIN_SHOWN = 0.03;

function ContextMeter({ used, total, label }: { used: number; total: number; label: string }) {
  const exact = total > 0 ? Math.min(1, used / total) : 0;
  const fraction = used > 0 ? Math.max(METER_MIN_SHOWN, exact) : 0;
  const r = 4.5;
  const circumference = 2 * Math.PI * r;
  return (
    <span className="context-meter" title={label} aria-label={label} role="img">
      <svg width="20" height="20" viewBox="0 0 20 20" aria-hidden="true">
        <circle cx="10" cy="10" r="9" className="context-meter-track" />
        <circle
          cx="10"
          cy="10"
          r={r}
          className="context-meter-fill"
          strokeWidth={2 * r}
          strokeDasharray={`${circumference * fraction} ${circumference}`}
          transform="rotate(-90 10 10)"
        />
      </svg>
    </span>
  );
}

function AttachMenu({ disabled, onAddFiles, onAddFolder }: { disabled: boolean; onAddFiles(): void; onAddFolder(): void }) {
  const t = useTranslator();
  return (
    // Not modal: a click elsewhere closes the list and still reaches what was clicked.
    <DropdownMenu.Root modal={false}>
      <div className="attach-menu">
        <DropdownMenu.Trigger className="chat-tool-button" title={t("chat.input.attachTooltip")} disabled={disabled}>
          {t("chat.input.attach")}
        </DropdownMenu.Trigger>
      </div>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu-surface attach-menu-list" side="top" align="end" sideOffset={4}>
          <DropdownMenu.Item onSelect={onAddFiles} asChild>
            <button type="button">{t("chat.input.addFiles")}</button>
          </DropdownMenu.Item>
          <DropdownMenu.Item onSelect={onAddFolder} asChild>
            <button type="button">{t("chat.input.addFolder")}</button>
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export interface ChatInputProps {
  value: string;
  onChange(text: string): void;
  /** Called only when a send is allowed. */
  onSend(text: string): void;
  onStop(): void;
  isLoading: boolean;
  /** The native side is not ready: nothing can be typed or chosen. */
  disabled: boolean;
  /** Sending waits (the file bank is still taking in files); typing stays possible. */
  sendBlocked: boolean;
  hasQueuedMessages: boolean;
  mode: AssistantMode;
  onModeChange(mode: AssistantMode): void;
  models: readonly ModelOption[];
  modelId: string;
  onModelChange(id: string): void;
  showMeter: boolean;
  contextUsed: number;
  contextTotal: number;
  /** Add Files and Add Folder exist only while the file bank can take files. */
  fileBankEnabled: boolean;
  onAddFiles(): void;
  onAddFolder(): void;
}

export function ChatInput(props: ChatInputProps) {
  const t = useTranslator();
  const [height, setHeight] = useInputHeight();
  const drag = useRef<{ startY: number; startHeight: number } | null>(null);
  const canSend = !props.disabled && !props.sendBlocked && props.value.trim() !== "";
  const pickersDisabled = props.disabled || props.isLoading;

  const send = () => {
    if (canSend) props.onSend(props.value);
  };
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    send();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      send();
    }
  };
  const onHandleKey = (event: KeyboardEvent) => {
    // The handle sits above the box: up makes it taller.
    if (event.key === "ArrowUp") setHeight(height + INPUT_KEY_STEP);
    else if (event.key === "ArrowDown") setHeight(height - INPUT_KEY_STEP);
    else return;
    event.preventDefault();
  };
  const onPointerDown = (event: PointerEvent) => {
    drag.current = { startY: event.clientY, startHeight: height };
    (event.target as Element).setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent) => {
    if (drag.current !== null) setHeight(drag.current.startHeight + (drag.current.startY - event.clientY));
  };
  const endDrag = () => void (drag.current = null);

  // Counts in the page's language, whatever the process's own locale is.
  const count = new Intl.NumberFormat(document.documentElement.lang || "en");
  const meterLabel = t("chat.context.meter", { used: count.format(props.contextUsed), total: count.format(props.contextTotal) });

  return (
    <form className="chat-input" onSubmit={onSubmit} style={{ height }}>
      <div
        className="chat-input-handle"
        role="separator"
        aria-orientation="horizontal"
        aria-label={t("chat.input.resizeInputArea")}
        aria-valuenow={height}
        aria-valuemin={INPUT_MIN_HEIGHT}
        aria-valuemax={inputMaxHeight(window.innerHeight)}
        tabIndex={0}
        onKeyDown={onHandleKey}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      />
      {props.hasQueuedMessages && <p className="chat-queued">{t("chat.input.messageQueued")}</p>}
      <textarea
        className="chat-textarea"
        aria-label={t("chat.input.placeholder")}
        placeholder={props.isLoading ? t("chat.input.steerPlaceholder") : t("chat.input.placeholder")}
        value={props.value}
        disabled={props.disabled}
        onChange={(event) => props.onChange(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <div className="chat-toolbar">
        <label className="chat-picker">
          <span className="sr-only">{t("chat.mode.label")}</span>
          <select
            aria-label={t("chat.mode.label")}
            value={props.mode}
            disabled={pickersDisabled}
            onChange={(event) => props.onModeChange(event.target.value as AssistantMode)}
          >
            {ASSISTANT_MODES.map((mode) => (
              <option key={mode.id} value={mode.id} disabled={!mode.selectable} title={t(`chat.mode.${mode.id}Description`)}>
                {mode.selectable ? t(`chat.mode.${mode.id}`) : `${t(`chat.mode.${mode.id}`)} (${t("chat.mode.comingSoon")})`}
              </option>
            ))}
          </select>
        </label>
        <label className="chat-picker">
          <span className="sr-only">{t("chat.model.label")}</span>
          <select
            aria-label={t("chat.model.select")}
            value={props.modelId}
            disabled={pickersDisabled}
            onChange={(event) => props.onModelChange(event.target.value)}
          >
            {props.models.map((model) => (
              <option key={model.id} value={model.id}>
                {model.label}
              </option>
            ))}
          </select>
        </label>
        {props.showMeter && <ContextMeter used={props.contextUsed} total={props.contextTotal} label={meterLabel} />}
        <span className="chat-toolbar-spacer" />
        {props.fileBankEnabled && (
          <AttachMenu disabled={pickersDisabled} onAddFiles={props.onAddFiles} onAddFolder={props.onAddFolder} />
        )}
        <button type="button" className="chat-tool-button" disabled title={t("chat.input.dictation")} aria-label={t("chat.input.dictation")}>
          <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
            <rect x="9" y="3" width="6" height="11" rx="3" />
            <path d="M5 11a7 7 0 0 0 14 0M12 18v3" />
          </svg>
        </button>
        {props.isLoading ? (
          <button type="button" className="chat-stop" onClick={props.onStop}>
            {t("chat.input.stop")}
          </button>
        ) : (
          <button type="submit" className="primary chat-send" disabled={!canSend}>
            {t("chat.input.send")}
          </button>
        )}
      </div>
      {props.sendBlocked && <p className="chat-waiting">{t("chat.input.waitingForFiles")}</p>}
    </form>
  );
}
