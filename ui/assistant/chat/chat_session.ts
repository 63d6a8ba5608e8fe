// One conversation's assistant as a chat view drives it: sending and steering, the agent prompt id the
// backend accounts each request by, the model calls through the proxy, failure notices, the context
// meter, snapshots and trace spans. React-free, so that the chat hook stays a thin wrapper.

import type { FileBankState } from "../../file-bank/state";
import { Agent } from "../loop/agent";
import type { AgentEvent } from "../loop/agent_events";
import { ReviewPause, reviewPauseStream } from "../loop/review_pause";
import type { StreamFunction } from "../loop/run_loop";
import type { AgentMessage, AgentModel, AgentTool, AssistantMessage } from "../messages";
import { openProxyStream } from "../proxy/open_proxy_stream";
import { ProxyError } from "../proxy/proxy_error";
import { proxyStreamUrl } from "../proxy/stream_url";
import type { AssistantMode } from "../prompt/modes";
import { contextUsed } from "./context_meter";
import { toProviderMessages } from "./provider_history";
import { failureCodeOf, isAgentPromptRefusal, runFailureKind } from "./proxy_failure";
import { needsReviewPause } from "./review_pause_rules";
import { usageAttributes, type SpanAttributes, type TraceSpan, type Tracer } from "./tracing";
import { pricesFor, usageCostUsd } from "../models/model_registry";
import { AgentCircuitBreaker, type AgentPromptCaps, type CircuitBreakerTrip } from "../safeguard/circuit_breaker";
import { stopCardMessages } from "../safeguard/stop_card";
import { compactIfNeeded } from "../compaction/compact";
import { DEFAULT_CONTEXT_WINDOW } from "../compaction/settings";
import { pruneContext } from "../compaction/prune";

export const NOT_AUTHENTICATED = "Not authenticated";
export const ORGANIZATION_REQUIRED = "Organization context is required";
export const CONTINUE_TEXT = "Continue from where you left off.";
const CONCURRENT_WARNING = "[useAgent] Concurrent agent prompt rejected by server";

/** What a conversation keeps while its view is not shown. */
export interface ChatSnapshotAccess {
  get(conversationId: string): { messages: AgentMessage[]; draftInput?: string } | undefined;
  saveSoon(conversationId: string, messages: AgentMessage[], fileBankState: FileBankState | undefined, draft: string): void;
  saveNow(conversationId: string, messages: AgentMessage[], fileBankState: FileBankState | undefined, draft: string): void;
  saveDraftSoon(conversationId: string, text: string): void;
}

export interface ChatBackend {
  /** The signed-in user's id from the backend, or an error. */
  currentUserId(): Promise<{ id: string | null; error?: unknown }>;
  closeAgentPrompt(args: { p_agent_prompt_id: string; p_org_id: string; p_user_id: string }): Promise<{ error: unknown }>;
}

export type ChatNotice = "organization-missing" | "run-failed" | "budget-paused";

export interface ChatSessionOptions {
  conversationId: string;
  model: AgentModel;
  mode: AssistantMode;
  backendUrl: string;
  orgId(): string | null;
  accessToken(): Promise<string | null>;
  backend: ChatBackend;
  snapshots: ChatSnapshotAccess;
  fileBankState(): FileBankState | undefined;
  /** The tool list of a mode. */
  tools(mode: AssistantMode): AgentTool[];
  /** A freshly built system prompt (time now, the bank's files now). */
  systemPrompt(mode: AssistantMode): string;
  tracer: Tracer;
  notify(notice: ChatNotice): void;
  /** Crash report of the chat's send action. */
  report(error: unknown, extra: Record<string, unknown>): void;
  /** Crash report of a compaction failure under its own action. */
  reportCompaction?(error: unknown, action: string, extra: Record<string, unknown>): void;
  /** The first message of a conversation that had none, for the tab's label. */
  onFirstMessage?(text: string): void;
  /** The user message of "Continue anyway", in the interface language. */
  continueText?(): string;
  fetch?: typeof fetch;
  newId?: () => string;
  log?: Pick<Console, "warn">;
}

export type SubmitOutcome = "ignored" | "organization-missing" | "steered" | "held" | "sent";

export class ChatSession {
  readonly conversationId: string;
  private readonly agent: Agent;
  private readonly reviewPause = new ReviewPause();
  private readonly listeners = new Set<() => void>();
  private readonly newId: () => string;
  private readonly log: Pick<Console, "warn">;
  private agentPromptId: string;
  private multiplier = 1;
  private lastReportedError: string | undefined;
  private starting = false;
  private closed = false;
  private hadMessagesAtOpen: boolean;
  private invokeSpan: TraceSpan | undefined;
  private readonly toolSpans = new Map<string, TraceSpan>();
  private mode: AssistantMode;
  private inputText: string;
  private version = 0;
  private breaker: AgentCircuitBreaker | undefined;
  private trip: CircuitBreakerTrip | undefined;

  constructor(private readonly options: ChatSessionOptions) {
    this.conversationId = options.conversationId;
    this.newId = options.newId ?? (() => crypto.randomUUID());
    this.log = options.log ?? console;
    this.agentPromptId = this.newId();
    this.mode = options.mode;
    const snapshot = options.snapshots.get(options.conversationId);
    this.hadMessagesAtOpen = (snapshot?.messages.length ?? 0) > 0;
    this.inputText = snapshot?.draftInput ?? "";
    this.agent = new Agent({
      initialState: {
        systemPrompt: options.systemPrompt(this.mode),
        model: options.model,
        tools: options.tools(this.mode),
        messages: snapshot?.messages ?? [],
      },
      steeringMode: "one-at-a-time",
      streamFn: this.streamFn,
      transformContext: pruneContext,
      convertToModel: toProviderMessages,
    });
    this.agent.subscribe((event) => this.onAgentEvent(event));
    this.agent.subscribe((event) => this.watchRun(event));
  }

  // ---- What the view reads ----

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  /** Changes whenever anything the view shows may have changed. */
  get revision(): number {
    return this.version;
  }

  get messages(): readonly AgentMessage[] {
    return this.agent.state.messages;
  }

  get streamingMessage(): AgentMessage | undefined {
    return this.agent.state.streamingMessage;
  }

  get isStreaming(): boolean {
    return this.agent.state.isStreaming;
  }

  /** A run is in progress, or about to start. */
  get isLoading(): boolean {
    return this.starting || this.agent.state.isStreaming;
  }

  get hasQueuedMessages(): boolean {
    return this.agent.hasQueuedMessages();
  }

  /** A proposal waits for review: typing is not taken as a correction until the run has ended. */
  get steeringBlocked(): boolean {
    return this.reviewPause.hasPendingPauseRequest();
  }

  get input(): string {
    return this.inputText;
  }

  get currentMode(): AssistantMode {
    return this.mode;
  }

  get model(): AgentModel {
    return this.agent.state.model;
  }

  get systemPrompt(): string {
    return this.agent.state.systemPrompt;
  }

  get tools(): readonly AgentTool[] {
    return this.agent.state.tools;
  }

  get promptId(): string {
    return this.agentPromptId;
  }

  /** 2 during a "Continue anyway" request, else 1: the run safeguard's caps are multiplied by it. */
  get capMultiplier(): number {
    return this.multiplier;
  }

  /** The review pause the proposal tools request after their proposal. */
  get pause(): ReviewPause {
    return this.reviewPause;
  }

  contextUsed(): number {
    const s = this.agent.state;
    return contextUsed({
      systemPrompt: s.systemPrompt,
      messages: s.messages,
      streamingMessage: s.streamingMessage,
      tools: s.tools,
      isStreaming: s.isStreaming,
    });
  }

  // ---- What the view changes ----

  setInput(text: string): void {
    if (text === this.inputText) return;
    this.inputText = text;
    this.options.snapshots.saveDraftSoon(this.conversationId, text);
    this.changed();
  }

  setModel(model: AgentModel): void {
    this.agent.state.model = model;
    this.changed();
  }

  setMode(mode: AssistantMode): void {
    if (mode === this.mode) return;
    this.mode = mode;
    this.refreshTools();
    this.refreshSystemPrompt();
  }

  /** The tool list anew (the mode or the conversation's settings changed); applies from the next model call. */
  refreshTools(): void {
    this.agent.state.tools = this.options.tools(this.mode);
    this.changed();
  }

  refreshSystemPrompt(): void {
    this.agent.state.systemPrompt = this.options.systemPrompt(this.mode);
    this.changed();
  }

  stop(): void {
    this.agent.abort();
  }

  async handleSubmit(raw: string): Promise<SubmitOutcome> {
    const text = raw.trim();
    if (text === "" || this.closed) return "ignored";
    if (this.options.orgId() === null) {
      this.options.notify("organization-missing");
      return "organization-missing";
    }
    if (this.isLoading) {
      if (this.reviewPause.hasPendingPauseRequest()) return "held";
      this.agent.steer({ role: "user", content: text, timestamp: Date.now() });
      this.setInputQuietly("");
      return "steered";
    }
    this.setInputQuietly("");
    if (!this.hadMessagesAtOpen && this.agent.state.messages.length === 0) {
      this.hadMessagesAtOpen = true;
      this.options.onFirstMessage?.(text);
    }
    await this.startRequest(text, 1);
    return "sent";
  }

  /** "Continue anyway" after the run safeguard stopped a run: a new request with doubled caps. */
  async continueWithExtendedBudget(): Promise<void> {
    if (this.isLoading || this.closed) return;
    await this.startRequest(this.options.continueText?.() ?? CONTINUE_TEXT, 2, "before extended-budget continue");
  }

  /** The organisation's run caps; none turns the page's safeguard off. */
  setCaps(caps: AgentPromptCaps | undefined): void {
    this.breaker =
      caps === undefined
        ? undefined
        : new AgentCircuitBreaker(caps, { multiplier: () => this.multiplier, prices: () => pricesFor(this.agent.state.model.id) });
  }

  /** The run safeguard's effective caps now, when the organisation has caps. */
  get safeguardCaps(): AgentPromptCaps | undefined {
    return this.breaker?.effectiveCaps();
  }

  /** The view closes: nothing runs on, and the conversation is kept as it stands. */
  dispose(): void {
    if (this.closed) return;
    this.closed = true;
    this.reviewPause.reset();
    this.agent.abort();
    this.options.snapshots.saveNow(this.conversationId, this.snapshotMessages(), this.options.fileBankState(), this.inputText);
    this.listeners.clear();
  }

  // ---- Requests ----

  private async startRequest(text: string, multiplier: number, closeContext = "before starting a new prompt"): Promise<void> {
    this.starting = true;
    this.changed();
    try {
      await this.closeAgentPrompt(this.agentPromptId, closeContext);
      this.agentPromptId = this.newId();
      this.multiplier = multiplier;
      this.breaker?.reset();
      this.trip = undefined;
      this.agent.state.systemPrompt = this.options.systemPrompt(this.mode);
      if (await this.compact(multiplier !== 1)) this.changed();
      await this.runPrompt(text);
    } catch {
      // Reported inside; the conversation stays usable.
    } finally {
      this.starting = false;
      this.appendStopCard();
      this.afterRun();
    }
  }

  // ---- The run safeguard ----

  /** Awaited by the run: a trip aborts it before its next model call. */
  private async watchRun(event: AgentEvent): Promise<void> {
    const breaker = this.breaker;
    if (breaker === undefined || this.trip !== undefined) return;
    const trip = await breaker.onEvent(event);
    if (trip === undefined) return;
    this.trip = trip;
    this.agent.abort();
  }

  /** The stop card follows the stopped run's last message. */
  private appendStopCard(): void {
    const trip = this.trip;
    this.trip = undefined;
    if (trip === undefined || this.closed) return;
    this.agent.state.messages = [...this.agent.state.messages, ...stopCardMessages(trip, this.agentPromptId, this.agent.state.model, this.newId)];
  }

  /** Closes a request at the backend; never fails. */
  async closeAgentPrompt(promptId: string, context: string): Promise<void> {
    const orgId = this.options.orgId();
    if (orgId === null) return;
    try {
      const user = await this.options.backend.currentUserId();
      if (user.error !== undefined && user.error !== null) {
        this.log.warn(`[useAgent] getUser failed before close_agent_prompt (${context})`, user.error);
        return;
      }
      if (user.id === null) return;
      const { error } = await this.options.backend.closeAgentPrompt({ p_agent_prompt_id: promptId, p_org_id: orgId, p_user_id: user.id });
      if (error !== null && error !== undefined) this.log.warn(`[useAgent] close_agent_prompt failed (${context})`, error);
    } catch (error) {
      this.log.warn(`[useAgent] close_agent_prompt threw (${context})`, error);
    }
  }

  /** Replaces the older part of a long history by a checkpoint; answers whether it did. */
  private compact(skip: boolean): Promise<boolean> {
    const model = this.agent.state.model;
    return compactIfNeeded(
      {
        agent: this.agent,
        systemPrompt: this.agent.state.systemPrompt,
        model,
        orgId: this.options.orgId(),
        conversationId: this.conversationId,
        contextWindow: model.contextWindow ?? DEFAULT_CONTEXT_WINDOW,
        skip,
      },
      {
        backendUrl: this.options.backendUrl,
        accessToken: this.options.accessToken,
        tracer: this.options.tracer,
        report: (error, action, extra) =>
          this.options.reportCompaction !== undefined
            ? this.options.reportCompaction(error, action, extra)
            : this.options.report(error, { ...extra, action }),
        closeAgentPrompt: (promptId, context) => this.closeAgentPrompt(promptId, context),
        newId: this.newId,
        ...(this.options.fetch !== undefined ? { fetch: this.options.fetch } : {}),
      },
    );
  }

  private baseAttributes(operation: string): SpanAttributes {
    const orgId = this.options.orgId();
    return {
      "gen_ai.conversation.id": this.conversationId,
      "gen_ai.operation.name": operation,
      "ondrel.agent_prompt_id": this.agentPromptId,
      ...(orgId !== null ? { "ondrel.org_id": orgId } : {}),
    };
  }

  private async runPrompt(text: string): Promise<void> {
    const model = this.agent.state.model;
    const span = this.options.tracer.startSpan(`invoke_agent ondrel-${this.mode}`, "gen_ai.invoke_agent", {
      ...this.baseAttributes("invoke_agent"),
      "gen_ai.provider.name": "anthropic",
      "gen_ai.agent.name": `ondrel-${this.mode}`,
      "gen_ai.request.model": model.id,
    });
    this.invokeSpan = span;
    const from = this.agent.state.messages.length;
    this.starting = false;
    try {
      await this.agent.prompt(text);
      const usage = { input: 0, output: 0, cacheRead: 0, cacheWrite: 0 };
      for (const message of this.agent.state.messages.slice(from)) {
        if (message.role !== "assistant") continue;
        usage.input += message.usage.input;
        usage.output += message.usage.output;
        usage.cacheRead += message.usage.cacheRead;
        usage.cacheWrite += message.usage.cacheWrite;
      }
      span.setAttributes({ ...usageAttributes(usage), "gen_ai.cost.total_tokens": usageCostUsd(model.id, usage) });
      span.setStatus("ok");
    } catch (error) {
      span.setStatus("error");
      if (!isAgentPromptRefusal(error)) {
        this.options.report(error, { conversationId: this.conversationId, agentPromptId: this.agentPromptId });
      }
      throw error;
    } finally {
      span.end();
      this.invokeSpan = undefined;
      this.endToolSpans();
    }
  }

  private readonly streamFn: StreamFunction = async (model, context, callOptions) => {
    const span = this.options.tracer.startSpan(
      `chat ${model.id}`,
      "gen_ai.chat",
      {
        ...this.baseAttributes("chat"),
        "gen_ai.provider.name": "anthropic",
        "gen_ai.request.model": model.id,
        "gen_ai.response.streaming": true,
      },
      this.invokeSpan,
    );
    const fail = (text: string): never => {
      span.setStatus("error");
      span.end();
      throw new Error(text);
    };
    const paused = this.reviewPause.consume();
    if (paused.paused) {
      span.setStatus("ok");
      span.end();
      return reviewPauseStream(model, paused.text);
    }
    const token = await this.options.accessToken();
    if (token === null || token === "") return fail(NOT_AUTHENTICATED);
    const orgId = this.options.orgId();
    if (orgId === null) return fail(ORGANIZATION_REQUIRED);

    const stream = this.options.tracer.withActive(span, () =>
      openProxyStream(
        model,
        { ...context, conversationId: this.conversationId, agentPromptId: this.agentPromptId, orgId },
        {
          proxyUrl: proxyStreamUrl(this.options.backendUrl, orgId),
          accessToken: token,
          signal: callOptions.signal,
          requestOptions: { transport: callOptions.transport, ...(callOptions.reasoning !== undefined ? { reasoning: callOptions.reasoning } : {}) },
          ...(this.options.fetch !== undefined ? { fetch: this.options.fetch } : {}),
        },
      ),
    );
    void stream.result().then(
      (final) => {
        span.setAttributes({ ...usageAttributes(final.usage), "gen_ai.response.finish_reasons": JSON.stringify([final.stopReason]) });
        span.setStatus(final.stopReason === "error" ? "error" : "ok");
        span.end();
      },
      () => {
        span.setStatus("error");
        span.end();
      },
    );
    return stream;
  };

  // ---- After a run ----

  private afterRun(): void {
    this.reportFailedRun();
    if (!this.closed) {
      this.options.snapshots.saveSoon(this.conversationId, this.snapshotMessages(), this.options.fileBankState(), this.inputText);
    }
    this.changed();
  }

  private reportFailedRun(): void {
    const last = [...this.agent.state.messages].reverse().find((m): m is AssistantMessage => m.role === "assistant");
    if (last === undefined || last.stopReason !== "error") return;
    const message = last.errorMessage ?? "";
    if (message === "" || message === this.lastReportedError) return;
    this.lastReportedError = message;
    const code = failureCodeOf(message);
    const kind = runFailureKind(message, code);
    if (kind === "budget") {
      this.options.notify("budget-paused");
      return;
    }
    if (kind === "concurrent") {
      this.log.warn(CONCURRENT_WARNING);
      this.options.notify("run-failed");
      return;
    }
    this.options.report(new ProxyError(message, code !== undefined ? { code } : {}), {
      conversationId: this.conversationId,
      agentPromptId: this.agentPromptId,
    });
    this.options.notify("run-failed");
  }

  private snapshotMessages(): AgentMessage[] {
    const s = this.agent.state;
    return s.streamingMessage !== undefined ? [...s.messages, s.streamingMessage] : s.messages.slice();
  }

  // ---- Agent events ----

  private onAgentEvent(event: AgentEvent): void {
    if (event.type === "message_end" && needsReviewPause(event.message)) this.reviewPause.request();
    if (event.type === "tool_execution_start") {
      this.toolSpans.set(
        event.toolCallId,
        this.options.tracer.startSpan(
          `execute_tool ${event.toolName}`,
          "gen_ai.execute_tool",
          {
            "gen_ai.conversation.id": this.conversationId,
            "gen_ai.operation.name": "execute_tool",
            "gen_ai.tool.name": event.toolName,
            "gen_ai.tool.type": "function",
            "ondrel.agent_prompt_id": this.agentPromptId,
          },
          this.invokeSpan,
        ),
      );
    } else if (event.type === "tool_execution_end") {
      const span = this.toolSpans.get(event.toolCallId);
      this.toolSpans.delete(event.toolCallId);
      span?.setStatus(event.isError ? "error" : "ok");
      span?.end();
    } else if (event.type === "agent_end") {
      this.endToolSpans();
    }
    this.changed();
  }

  private endToolSpans(): void {
    for (const span of this.toolSpans.values()) span.end();
    this.toolSpans.clear();
  }

  private setInputQuietly(text: string): void {
    if (text === this.inputText) return;
    this.inputText = text;
    this.options.snapshots.saveDraftSoon(this.conversationId, text);
  }

  private changed(): void {
    this.version++;
    for (const listener of [...this.listeners]) listener();
  }
}

