// One summary request through the model proxy. It never throws: no text means no summary, and an
// unexpected failure is reported.

import { systemTimers, type TimerSource } from "../../base/timers";
import type { Tracer } from "../chat/tracing";
import { isAgentPromptRefusal } from "../chat/proxy_failure";
import type { AgentMessage, AgentModel } from "../messages";
import { openProxyStream } from "../proxy/open_proxy_stream";
import { proxyStreamUrl } from "../proxy/stream_url";
import { summaryOutputLimit } from "./settings";
import { SUMMARY_SYSTEM_PROMPT, summaryUserText } from "./summary_prompt";

export interface SummaryServices {
  backendUrl: string;
  accessToken(): Promise<string | null>;
  tracer: Tracer;
  /** Crash report of a compaction failure under the action given. */
  report(error: unknown, action: "compact-context" | "compact-context-prepare", extra: Record<string, unknown>): void;
  fetch?: typeof fetch;
  /** Bounds one summary request; the user's Stop does not reach it, so nothing else would. */
  timeoutMs?: number;
  timers?: Pick<TimerSource, "setTimeout" | "clearTimeout">;
}

/** Long enough for the longest checkpoint the output limit allows. */
export const SUMMARY_TIMEOUT_MS = 180_000;

export interface SummaryRequest {
  model: AgentModel;
  orgId: string;
  conversationId: string;
  promptId: string;
  messages: readonly AgentMessage[];
  previousSummary: string | undefined;
}

export async function requestSummary(request: SummaryRequest, services: SummaryServices): Promise<string | undefined> {
  const { model, orgId, conversationId, promptId } = request;
  const token = await services.accessToken().catch(() => null);
  if (token === null || token === "") return undefined;
  const span = services.tracer.startSpan(`compact_context ${model.id}`, "gen_ai.chat", {
    "gen_ai.conversation.id": conversationId,
    "gen_ai.operation.name": "chat",
    "ondrel.agent_prompt_id": promptId,
    "ondrel.org_id": orgId,
    "gen_ai.provider.name": "anthropic",
    "gen_ai.request.model": model.id,
    "gen_ai.response.streaming": true,
  });
  const timers = services.timers ?? systemTimers;
  const deadline = new AbortController();
  const timer = timers.setTimeout(() => deadline.abort(), services.timeoutMs ?? SUMMARY_TIMEOUT_MS);
  try {
    const stream = services.tracer.withActive(span, () =>
      openProxyStream(
        model,
        {
          systemPrompt: SUMMARY_SYSTEM_PROMPT,
          messages: [
            { role: "user", content: [{ type: "text", text: summaryUserText(request.messages, request.previousSummary) }], timestamp: Date.now() },
          ],
          conversationId,
          agentPromptId: promptId,
          orgId,
        },
        {
          proxyUrl: proxyStreamUrl(services.backendUrl, orgId),
          accessToken: token,
          signal: deadline.signal,
          requestOptions: { maxTokens: summaryOutputLimit(model.maxTokens) },
          ...(services.fetch !== undefined ? { fetch: services.fetch } : {}),
        },
      ),
    );
    const final = await stream.result();
    if (final.stopReason === "aborted" || final.stopReason === "error") {
      span.setStatus("error");
      return undefined;
    }
    span.setStatus("ok");
    const text = final.content.flatMap((block) => (block.type === "text" ? [block.text] : [])).join("\n");
    return text.trim() === "" ? undefined : text;
  } catch (error) {
    span.setStatus("error");
    if (!isAgentPromptRefusal(error)) {
      services.report(error, "compact-context", { conversationId, compactionPromptId: promptId });
    }
    return undefined;
  } finally {
    timers.clearTimeout(timer);
    span.end();
  }
}
