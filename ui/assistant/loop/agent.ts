// One conversation's assistant: its state, the run it may be running, its steering queue and listeners.

import type { AgentMessage, AgentModel, AgentTool, ModelMessage, UserMessage } from "../messages";
import type { AgentEvent, AgentListener } from "./agent_events";
import { toModelMessages } from "./model_messages";
import { runLoop, type ContextTransform, type StreamFunction } from "./run_loop";
import { checkArguments, type ArgumentValidator } from "./validate_arguments";

export const ALREADY_PROCESSING =
  "Agent is already processing a prompt. Use steer() or followUp() to queue messages, or wait for completion.";
export const LISTENER_OUTSIDE_RUN = "Agent listener invoked outside active run";

export interface AgentState {
  systemPrompt: string;
  model: AgentModel;
  thinkingLevel: string;
  /** Setting stores a copy of the list. */
  tools: AgentTool[];
  /** Setting stores a copy of the list. */
  messages: AgentMessage[];
  readonly isStreaming: boolean;
  readonly streamingMessage: AgentMessage | undefined;
  readonly pendingToolCalls: ReadonlySet<string>;
  readonly errorMessage: string | undefined;
}

export interface AgentOptions {
  initialState: {
    systemPrompt: string;
    model: AgentModel;
    tools?: AgentTool[];
    messages?: AgentMessage[];
    thinkingLevel?: string;
  };
  steeringMode?: "one-at-a-time";
  streamFn: StreamFunction;
  transformContext?: ContextTransform;
  convertToModel?: (messages: AgentMessage[]) => ModelMessage[] | Promise<ModelMessage[]>;
  validator?: ArgumentValidator;
}

class MutableAgentState implements AgentState {
  systemPrompt: string;
  model: AgentModel;
  thinkingLevel: string;
  isStreaming = false;
  streamingMessage: AgentMessage | undefined = undefined;
  pendingToolCalls = new Set<string>();
  errorMessage: string | undefined = undefined;
  private toolList: AgentTool[];
  private messageList: AgentMessage[];

  constructor(initial: AgentOptions["initialState"]) {
    this.systemPrompt = initial.systemPrompt;
    this.model = initial.model;
    this.thinkingLevel = initial.thinkingLevel ?? "off";
    this.toolList = (initial.tools ?? []).slice();
    this.messageList = (initial.messages ?? []).slice();
  }

  get tools(): AgentTool[] {
    return this.toolList;
  }
  set tools(next: AgentTool[]) {
    this.toolList = next.slice();
  }
  get messages(): AgentMessage[] {
    return this.messageList;
  }
  set messages(next: AgentMessage[]) {
    this.messageList = next.slice();
  }
}

interface ActiveRun {
  controller: AbortController;
  /** Events are delivered one at a time, also when tools finish together. */
  delivery: Promise<void>;
}

export class Agent {
  private readonly mutable: MutableAgentState;
  private readonly listeners = new Set<AgentListener>();
  private readonly steeringQueue: UserMessage[] = [];
  private readonly validator: ArgumentValidator;
  private run: ActiveRun | undefined;

  constructor(private readonly options: AgentOptions) {
    this.mutable = new MutableAgentState(options.initialState);
    this.validator = options.validator ?? checkArguments;
  }

  get state(): AgentState {
    return this.mutable;
  }

  subscribe(listener: AgentListener): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  steer(message: UserMessage): void {
    this.steeringQueue.push(message);
  }

  hasQueuedMessages(): boolean {
    return this.steeringQueue.length > 0;
  }

  abort(): void {
    this.run?.controller.abort();
  }

  reset(): void {
    const s = this.mutable;
    s.messages = [];
    s.streamingMessage = undefined;
    s.pendingToolCalls = new Set();
    s.errorMessage = undefined;
    this.steeringQueue.length = 0;
  }

  /** Runs the assistant on one user message; completes when the run has finished. */
  async prompt(text: string): Promise<void> {
    if (this.run !== undefined) throw new Error(ALREADY_PROCESSING);
    const run: ActiveRun = { controller: new AbortController(), delivery: Promise.resolve() };
    this.run = run;
    const s = this.mutable;
    s.isStreaming = true;
    s.streamingMessage = undefined;
    s.errorMessage = undefined;
    try {
      await runLoop({
        systemPrompt: s.systemPrompt,
        model: s.model,
        thinkingLevel: s.thinkingLevel,
        tools: s.tools.slice(),
        history: s.messages.slice(),
        prompt: { role: "user", content: [{ type: "text", text }], timestamp: Date.now() },
        signal: run.controller.signal,
        streamFn: this.options.streamFn,
        ...(this.options.transformContext !== undefined ? { transformContext: this.options.transformContext } : {}),
        convertToModel: this.options.convertToModel ?? toModelMessages,
        validator: this.validator,
        takeSteering: () => this.steeringQueue.shift(),
        emit: (event) => this.enqueue(run, event),
      });
    } finally {
      s.isStreaming = false;
      s.streamingMessage = undefined;
      s.pendingToolCalls = new Set();
      this.run = undefined;
    }
  }

  private enqueue(run: ActiveRun, event: AgentEvent): Promise<void> {
    const delivered = run.delivery.then(() => this.deliver(run, event));
    run.delivery = delivered.catch(() => {});
    return delivered;
  }

  private async deliver(run: ActiveRun, event: AgentEvent): Promise<void> {
    if (this.run !== run) throw new Error(LISTENER_OUTSIDE_RUN);
    this.apply(event);
    for (const listener of [...this.listeners]) await listener(event, run.controller.signal);
  }

  /** The state seen by listeners already reflects the event. */
  private apply(event: AgentEvent): void {
    const s = this.mutable;
    switch (event.type) {
      case "message_start":
      case "message_update":
        s.streamingMessage = event.message;
        break;
      case "message_end":
        s.streamingMessage = undefined;
        s.messages.push(event.message);
        break;
      case "tool_execution_start":
        s.pendingToolCalls = new Set(s.pendingToolCalls).add(event.toolCallId);
        break;
      case "tool_execution_end": {
        const pending = new Set(s.pendingToolCalls);
        pending.delete(event.toolCallId);
        s.pendingToolCalls = pending;
        break;
      }
      case "turn_end":
        if (event.message.errorMessage !== undefined) s.errorMessage = event.message.errorMessage;
        break;
      case "agent_end":
        s.streamingMessage = undefined;
        break;
      default:
        break;
    }
  }
}
