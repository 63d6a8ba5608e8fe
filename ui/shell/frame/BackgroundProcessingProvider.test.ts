// The page's background processing against the stand-in backend: a change of the active organisation
// without a reload starts the old organisation's report and Markdown tabs afresh.

import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";

import { dispatchNativeEvent, grantTokenKey } from "../../bridge";
import { BackgroundProcessing } from "../../file-bank/background_processing";
import { NativeSideDouble } from "../../test-support/native_side_double";
import { closeStandInOrg, standInOrg, type StandInOrg } from "../../test-support/stand_in_org";
import { markdownTabStore, saveMarkdownContent } from "../../markdown/markdown_tabs";
import { saveComparisonState, loadComparisonState, tdrTabStore } from "../../reports/comparison_state";
import { eventually } from "../../test-support/eventually";
import { control } from "../../test-support/stand_in_backend";
import { ORG_SETTINGS_UPDATED, STORAGE_NAMES } from "../../base/storage_names";
import { pageBackgroundProcessingOptions } from "./BackgroundProcessingProvider";

let org: StandInOrg;
let secondOrgId: string;

beforeAll(async () => {
  org = await standInOrg("Switching Firm");
  ({ orgId: secondOrgId } = await control<{ orgId: string }>("orgs", {
    name: "Second Switching Firm",
    members: [{ userId: org.userId, role: "admin" }],
  }));
});

afterAll(() => closeStandInOrg(org));

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("a change of the active organisation without a reload", () => {
  it("resets the report and Markdown tab stores", async () => {
    const native = new NativeSideDouble(org);
    native.runPipeline = false;
    native.window.localStorage.setItem(STORAGE_NAMES.activeOrgId, org.orgId);
    const processing = new BackgroundProcessing(
      pageBackgroundProcessingOptions({
        client: org.client,
        supabaseUrl: org.url,
        publishableKey: org.publishableKey,
        getAuthToken: org.accessToken,
      }),
    );
    processing.setUser(org.userId);
    processing.start();
    await eventually(() => expect(processing.snapshot().orgId).toBe(org.orgId));

    // The first organisation's tabs: a comparison with a chosen folder and a note.
    expect(tdrTabStore.createDefaultTabAndActivate()).toEqual({ ok: true });
    const reportTab = tdrTabStore.getSnapshot().activeTabId!;
    saveComparisonState(tdrTabStore, reportTab, { ...loadComparisonState(tdrTabStore, reportTab), priorYearFolderPath: "/clients/2023" });
    native.window.sessionStorage.setItem(grantTokenKey(`tdr:${org.orgId}:${reportTab}`), native.grantToken);
    expect(markdownTabStore.createDefaultTabAndActivate()).toEqual({ ok: true });
    const noteTab = markdownTabStore.getSnapshot().activeTabId!;
    saveMarkdownContent(markdownTabStore, noteTab, "# Old firm's note");

    native.window.localStorage.setItem(STORAGE_NAMES.activeOrgId, secondOrgId);
    dispatchNativeEvent(ORG_SETTINGS_UPDATED, null);
    await eventually(() => expect(processing.snapshot().orgId).toBe(secondOrgId));

    expect(tdrTabStore.getSnapshot().tabs.map((tab) => tab.id)).not.toContain(reportTab);
    expect(tdrTabStore.loadPayload(reportTab)).toBeUndefined();
    expect(markdownTabStore.getSnapshot().tabs.map((tab) => tab.id)).not.toContain(noteTab);
    expect(markdownTabStore.loadPayload(noteTab)).toBeUndefined();
    processing.stop();
  });
});
