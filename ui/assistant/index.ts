// The assistant's run loop and model-proxy client, as the chat hook and the tools use them.

export * from "./messages";
export { Agent, ALREADY_PROCESSING, type AgentOptions, type AgentState } from "./loop/agent";
export type { AgentEvent, AgentListener } from "./loop/agent_events";
export { toModelMessages } from "./loop/model_messages";
export { REVIEW_PAUSE_TEXT, ReviewPause, reviewPauseStream } from "./loop/review_pause";
export type { ContextTransform, ModelCallContext, ModelCallOptions, StreamFunction } from "./loop/run_loop";
export { createAjvValidator, type ArgumentValidator } from "./loop/validate_arguments";
export { openProxyStream, type ProxyContext, type ProxyRequestOptions, type ProxyStreamOptions } from "./proxy/open_proxy_stream";
export { errorCodeOf, normalizeProxyError, ProxyError } from "./proxy/proxy_error";
export { AssistantMessageEventStream, type AssistantMessageEvent } from "./proxy/stream_events";
export { proxyStreamUrl } from "./proxy/stream_url";
