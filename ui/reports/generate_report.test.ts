import { randomUUID } from "node:crypto";

import { beforeAll, describe, expect, it } from "vitest";

import { createBackendClient } from "../core/backend/client";
import { control, memoryStorage, standInBackend } from "../test-support/stand_in_backend";
import { generateTdrReport, GenerateTdrReportError, type GenerateReportDeps, type TdrReportRequest } from "./generate_report";

let token: string;
let request: TdrReportRequest;

beforeAll(async () => {
  const { url, publishableKey, demo } = standInBackend();
  const client = createBackendClient({ url, publishableKey, storage: memoryStorage() });
  const { data, error } = await client.auth.signInWithPassword({ email: demo.email, password: demo.password });
  if (error || !data.session) throw error ?? new Error("no session");
  token = data.session.access_token;
  const ids: string[] = [];
  for (const [folder, name] of [["/clients/Ana/2023", "W-2 Acme (Ana Reyes).pdf"], ["/clients/Ana/2024", "W-2 Beta (Ana Reyes).pdf"]] as const) {
    const id = randomUUID();
    const insert = await client.from("files").insert({ id, org_id: demo.orgId, original_filename: name, source_path: `${folder}/${name}`, classification: "tax_form", parsed_md: "# x" });
    if (insert.error) throw insert.error;
    ids.push(id);
  }
  await client.auth.stopAutoRefresh();
  request = { priorYearFolderPath: "/clients/Ana/2023", currentYearFolderPath: "/clients/Ana/2024", priorFileIds: [ids[0]!], currentFileIds: [ids[1]!], locale: "en" };
});

// The stand-in serves every test file of the run at once: a test's fault answers only its own request
// (its own organisation in the query, once), and a test reads only the requests made after it began.
async function faultFor(status: number, body: unknown): Promise<string> {
  const orgId = randomUUID();
  await control("faults", { pathPrefix: "/functions/v1/generate-tdr-report", queryContains: orgId, times: 1, status, body });
  return orgId;
}

const deps = (over: Partial<GenerateReportDeps> = {}): GenerateReportDeps => ({ baseUrl: standInBackend().url, getAccessToken: async () => token, ...over });

describe("generateTdrReport against the stand-in", () => {
  it("answers the checked report of the two folders", async () => {
    const report = await generateTdrReport(standInBackend().demo.orgId, request, deps());
    expect(report).toMatchObject({
      priorYearLabel: 2023,
      currentYearLabel: 2024,
      clientName: "Ana Reyes",
      documentChanges: {
        removed: [],
        added: [],
        continued: [],
        issuerChanged: [{ priorLabel: "w_2 \u2014 Acme \u2014 (Ana Reyes)", currentLabel: "w_2 \u2014 Beta \u2014 (Ana Reyes)" }],
      },
    });
  });

  it.each([
    [401, "not_authenticated", "Sign in again to generate a report."],
    [403, "forbidden", "You do not have access to generate this report."],
    [400, "validation", "Could not generate the report. Check your folder selection and try again."],
    [503, "service_unavailable", "Report generation is temporarily unavailable. Try again in a moment."],
    [500, "unknown", "Could not generate the report. Try again."],
    [418, "unknown", "Could not generate the report. Try again."],
  ])("maps status %i to %s", async (status, code, message) => {
    const orgId = await faultFor(status, { error: "x" });
    const error = await generateTdrReport(orgId, request, deps()).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(GenerateTdrReportError);
    expect(error).toMatchObject({ code, message });
  });

  it.each([
    ["a body that is not JSON", "<html>oops</html>"],
    ["a warning of an unknown type", { ...{}, warnings: [{ type: "late" }] }],
  ])("refuses %s as unknown", async (_what, body) => {
    const orgId = await faultFor(200, body);
    await expect(generateTdrReport(orgId, request, deps())).rejects.toMatchObject({ code: "unknown" });
  });

  it("is refused by the stand-in for an organisation the user is not a member of", async () => {
    await expect(generateTdrReport(randomUUID(), request, deps())).rejects.toMatchObject({ code: "forbidden" });
  });

  it("asks nothing without a session or with more than 200 ids in a folder", async () => {
    let asked = 0;
    const counting: typeof fetch = async (...args) => {
      asked++;
      return fetch(...args);
    };
    await expect(generateTdrReport("o", request, deps({ getAccessToken: async () => null, fetch: counting }))).rejects.toMatchObject({ code: "not_authenticated" });
    const tooMany = { ...request, priorFileIds: Array.from({ length: 201 }, () => randomUUID()) };
    await expect(generateTdrReport("o", tooMany, deps({ fetch: counting }))).rejects.toMatchObject({ code: "validation" });
    expect(asked).toBe(0);
  });

  it("sends the bearer token, the organisation in the query and the request body", async () => {
    const after = (await control<Array<{ seq: number }>>("requests")).at(-1)?.seq ?? 0;
    await generateTdrReport(standInBackend().demo.orgId, request, deps());
    const log = await control<Array<{ method: string; path: string; query?: string; headers: [string, string][]; bodyText: string }>>(
      `requests?prefix=/functions/v1/generate-tdr-report&after=${after}`,
    );
    const sent = log[log.length - 1]!;
    expect(sent.method).toBe("POST");
    expect(JSON.stringify(sent)).toContain(`orgId=${standInBackend().demo.orgId}`);
    const headers = new Map(sent.headers.map(([k, v]) => [k.toLowerCase(), v]));
    expect(headers.get("authorization")).toBe(`Bearer ${token}`);
    expect(headers.get("content-type")).toBe("application/json");
    expect(JSON.parse(sent.bodyText)).toEqual(request);
  });
});
