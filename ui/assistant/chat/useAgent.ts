// The chat hook: one chat view's conversation session, with the user's token, the organisation, the
// registry's model, the mode's tools and prompt, and the notices of the current language.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";

import { backend } from "../../core/backend/client";
import { onceNextFrame } from "../../core/ui/next_frame";
import { buildSettings } from "../../core/env/build_settings";
import { useLocale, useTranslator } from "../../core/languages";
import { getFreshAccessToken } from "../../core/session/fresh_access_token";
import { captureFailure } from "../../core/telemetry/capture_failure";
import { useToast } from "../../core/ui/toast";
import type { FileBankState } from "../../file-bank/state";
import type { AgentMessage } from "../messages";
import { modelLookup } from "../models/model_registry";
import { DEFAULT_ASSISTANT_MODE, type AssistantMode } from "../prompt/modes";
import { buildSystemPrompt, taggedFilesOf } from "../prompt/system_prompt";
import { timeContextAt } from "../prompt/time_context";
import { assistantTools } from "../tools/registry";
import "../tools/edit_pdf";
import "../safeguard/StopCard";
import { loadTierCaps } from "../safeguard/tier_caps";
import "../tools/organize_files";
import "../tools/reading_tools";
import { supabaseChatBackend } from "./chat_backend";
import { ChatSession, type ChatNotice, type ChatSnapshotAccess } from "./chat_session";
import { sentryTracer } from "./tracing";

export interface UseAgentOptions {
  /** The workspace tab's conversation; a new one when none is given. */
  conversationId?: string;
  orgId: string | null;
  /** The conversation's file bank as it is now. */
  fileBankState: FileBankState | undefined;
  snapshots: ChatSnapshotAccess;
  /** The registry's default model id when the view opened. */
  initialModelId: string;
  /** The organisation's naming delimiter. */
  delimiter?: string;
  onFirstMessage?(text: string): void;
}

export interface UseAgentResult {
  conversationId: string;
  ready: boolean;
  /** Changes whenever the session changed. */
  revision: number;
  messages: readonly AgentMessage[];
  streamingMessage: AgentMessage | undefined;
  isStreaming: boolean;
  isLoading: boolean;
  hasQueuedMessages: boolean;
  steeringBlocked: boolean;
  contextUsed: number;
  contextTotal: number;
  input: string;
  setInput(text: string): void;
  selectedModelId: string;
  setSelectedModelId(id: string): void;
  mode: AssistantMode;
  setMode(mode: AssistantMode): void;
  /** The tool names offered now; the transcript is derived again when they change. */
  toolNames: string;
  systemPrompt: string;
  handleSubmit(text: string): Promise<void>;
  stop(): void;
  continueWithExtendedBudget(): Promise<void>;
}

const NOTICE_KEYS = {
  "organization-missing": ["chat.notice.noOrganization.title", "chat.notice.noOrganization.text"],
  "run-failed": ["chat.notice.failed.title", "chat.notice.failed.text"],
  "budget-paused": ["chat.notice.budget.title", "chat.notice.budget.text"],
} as const satisfies Record<ChatNotice, readonly [string, string]>;

const noSubscription = () => () => {};

export function useAgent(options: UseAgentOptions): UseAgentResult {
  const [conversationId] = useState(() => options.conversationId ?? crypto.randomUUID());
  const id = options.conversationId ?? conversationId;
  const t = useTranslator();
  const showToast = useToast();
  const { locale } = useLocale();

  // The session reads these when it needs them, so it never holds a stale value.
  const latest = useRef(options);
  latest.current = options;
  const localeRef = useRef(locale);
  localeRef.current = locale;
  const translateRef = useRef(t);
  translateRef.current = t;
  const notifyRef = useRef<(notice: ChatNotice) => void>(() => {});
  notifyRef.current = (notice) => {
    const [title, text] = NOTICE_KEYS[notice];
    showToast({ title: t(title), description: t(text), variant: "destructive" });
  };

  const [selectedModelId, setSelectedModelIdState] = useState(options.initialModelId);
  const [session, setSession] = useState<ChatSession | null>(null);

  useEffect(() => {
    const mode = DEFAULT_ASSISTANT_MODE;
    const toolsFor = (forMode: AssistantMode) =>
      assistantTools.toolsFor({
        conversationId: id,
        mode: forMode,
        fileBankState: () => latest.current.fileBankState,
        delimiter: () => latest.current.delimiter,
        orgId: () => latest.current.orgId,
      });
    const created = new ChatSession({
      conversationId: id,
      model: modelLookup.modelFor(selectedModelId),
      mode,
      backendUrl: buildSettings().supabaseUrl,
      orgId: () => latest.current.orgId,
      accessToken: getFreshAccessToken,
      backend: supabaseChatBackend(backend()),
      snapshots: latest.current.snapshots,
      fileBankState: () => latest.current.fileBankState,
      tools: toolsFor,
      systemPrompt: (forMode) =>
        buildSystemPrompt(forMode, taggedFilesOf(latest.current.fileBankState), timeContextAt(new Date(), undefined, localeRef.current)),
      tracer: sentryTracer,
      notify: (notice) => notifyRef.current(notice),
      report: (error, extra) => captureFailure(error, { feature: "chat", action: "send-message", extra }),
      reportCompaction: (error, action, extra) => captureFailure(error, { feature: "chat", action, extra }),
      onFirstMessage: (text) => latest.current.onFirstMessage?.(text),
      continueText: () => translateRef.current("agentCircuitBreaker.continueMessage"),
    });
    setSession(created);
    sentryTracer.setConversationId(id);
    return () => {
      created.dispose();
      sentryTracer.setConversationId(null);
    };
    // One session per conversation; the model is carried over by setSelectedModelId.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a change of model must not start a new session
  }, [id]);

  const subscribe = useMemo(() => (session !== null ? session.subscribe.bind(session) : noSubscription), [session]);
  const revision = useSyncExternalStore(subscribe, () => session?.revision ?? -1);

  // The run safeguard follows the organisation's caps; an answer for an organisation left meanwhile is dropped.
  useEffect(() => {
    if (session === null) return;
    session.setCaps(undefined);
    const orgId = options.orgId;
    if (orgId === null) return;
    let current = true;
    void loadTierCaps(backend(), orgId).then((caps) => {
      if (current) session.setCaps(caps);
    });
    return () => {
      current = false;
    };
  }, [session, options.orgId]);

  // The prompt lists the bank's readable files: keep it current as files finish processing, once per
  // frame however many files changed in it (it reads the latest bank when it runs; a request builds it anew).
  const promptRefresh = useRef<(() => void) | undefined>();
  useEffect(() => {
    if (session === null || promptRefresh.current !== undefined) return;
    promptRefresh.current = onceNextFrame(() => {
      promptRefresh.current = undefined;
      session.refreshSystemPrompt();
    });
  }, [session, options.fileBankState]);
  useEffect(
    () => () => {
      promptRefresh.current?.();
      promptRefresh.current = undefined;
    },
    [session],
  );

  const setSelectedModelId = useCallback(
    (next: string) => {
      setSelectedModelIdState(next);
      session?.setModel(modelLookup.modelFor(next));
    },
    [session],
  );

  const handleSubmit = useCallback(async (text: string) => void (await session?.handleSubmit(text)), [session]);
  const stop = useCallback(() => session?.stop(), [session]);
  const continueWithExtendedBudget = useCallback(async () => void (await session?.continueWithExtendedBudget()), [session]);
  const setInput = useCallback((text: string) => session?.setInput(text), [session]);
  const setMode = useCallback((mode: AssistantMode) => session?.setMode(mode), [session]);

  return {
    conversationId: id,
    ready: session !== null,
    revision,
    messages: session?.messages ?? [],
    streamingMessage: session?.streamingMessage,
    isStreaming: session?.isStreaming ?? false,
    isLoading: session?.isLoading ?? false,
    hasQueuedMessages: session?.hasQueuedMessages ?? false,
    steeringBlocked: session?.steeringBlocked ?? false,
    contextUsed: session?.contextUsed() ?? 0,
    contextTotal: modelLookup.contextWindowFor(selectedModelId),
    input: session?.input ?? "",
    setInput,
    selectedModelId,
    setSelectedModelId,
    mode: session?.currentMode ?? DEFAULT_ASSISTANT_MODE,
    setMode,
    toolNames: (session?.tools ?? []).map((tool) => tool.name).join(","),
    systemPrompt: session?.systemPrompt ?? "",
    handleSubmit,
    stop,
    continueWithExtendedBudget,
  };
}
