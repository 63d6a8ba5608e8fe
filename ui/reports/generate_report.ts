// The call of the backend's report function and its failures, each with the text the tab shows.

import { parseReportResponse, type TdrReport } from "./report_response";

export const MAX_REPORT_FILES_PER_FOLDER = 200;

export type GenerateTdrReportErrorCode = "not_authenticated" | "forbidden" | "validation" | "service_unavailable" | "unknown";

const GENERATE_MESSAGES: Record<GenerateTdrReportErrorCode, string> = {
  not_authenticated: "Sign in again to generate a report.",
  forbidden: "You do not have access to generate this report.",
  validation: "Could not generate the report. Check your folder selection and try again.",
  service_unavailable: "Report generation is temporarily unavailable. Try again in a moment.",
  unknown: "Could not generate the report. Try again.",
};

export class GenerateTdrReportError extends Error {
  constructor(readonly code: GenerateTdrReportErrorCode) {
    super(GENERATE_MESSAGES[code]);
    this.name = "GenerateTdrReportError";
  }
}

export interface TdrReportRequest {
  priorYearFolderPath: string;
  currentYearFolderPath: string;
  priorFileIds: string[];
  currentFileIds: string[];
  locale: string;
}

export interface GenerateReportDeps {
  /** The backend's base address. */
  baseUrl: string;
  getAccessToken(): Promise<string | null>;
  fetch?: typeof fetch;
}

function codeOfStatus(status: number): GenerateTdrReportErrorCode {
  if (status === 401) return "not_authenticated";
  if (status === 403) return "forbidden";
  if (status === 400) return "validation";
  if (status === 503) return "service_unavailable";
  return "unknown";
}

export async function generateTdrReport(orgId: string, body: TdrReportRequest, deps: GenerateReportDeps): Promise<TdrReport> {
  if (body.priorFileIds.length > MAX_REPORT_FILES_PER_FOLDER || body.currentFileIds.length > MAX_REPORT_FILES_PER_FOLDER) {
    throw new GenerateTdrReportError("validation");
  }
  const token = await deps.getAccessToken();
  if (!token) throw new GenerateTdrReportError("not_authenticated");

  const url = new URL(`${deps.baseUrl.replace(/\/+$/, "")}/functions/v1/generate-tdr-report`);
  url.searchParams.set("orgId", orgId);
  const response = await (deps.fetch ?? fetch)(url.toString(), {
    method: "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  let answer: unknown;
  try {
    answer = await response.json();
  } catch {
    answer = undefined;
  }
  if (!response.ok) throw new GenerateTdrReportError(codeOfStatus(response.status));
  const report = answer === undefined ? null : parseReportResponse(answer);
  if (report === null) throw new GenerateTdrReportError("unknown");
  return report;
}
