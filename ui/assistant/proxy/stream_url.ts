// Where the model proxy streams from.

const STREAM_PATH = "/functions/v1/llm-proxy/api/stream";

export function proxyStreamUrl(backendUrl: string, orgId: string): string {
  const url = new URL(backendUrl.replace(/\/+$/, "") + STREAM_PATH);
  url.searchParams.set("orgId", orgId);
  return url.toString();
}
