import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { LOGO_BUCKET, LOGO_MAX_BYTES } from "./logo_file";
import { removeOrgLogo, saveOrgSettings, uploadOrgLogo, type SettingsBackend } from "./org_settings_service";
import { PNG, settingsRow, stopTestClients, testOrg, type TestOrg } from "../test-support/settings_backend";

let org: TestOrg;
const reports: Array<[unknown, string]> = [];
const as = (who: "owner" | "member", orgId = org.orgId): SettingsBackend => ({
  client: org[who],
  orgId,
  report: (error, action) => void reports.push([error, action]),
});

beforeAll(async () => {
  org = await testOrg();
}, 30_000);

afterAll(stopTestClients);

async function objectExists(path: string): Promise<boolean> {
  const url = org.owner.storage.from(LOGO_BUCKET).getPublicUrl(path).data.publicUrl;
  return (await fetch(url)).status === 200;
}

describe("saving organisation settings at the stand-in", { timeout: 30_000 }, () => {
  it("stores the normalised profile and domain, and an all-blank profile as an empty object", async () => {
    const saved = await saveOrgSettings(as("owner"), {
      org_profile: { name: " Smith CPA ", phone: "(555) 123-4567", email: "" },
      org_domain: "  Smith-CPA.Example ",
      logo_path: "someone/else.png",
    });
    expect(saved).toEqual({ success: true });
    const row = await settingsRow(org.owner, org.orgId);
    expect(row.org_profile).toEqual({ name: "Smith CPA", phone: "+15551234567" });
    expect(row.org_domain).toBe("smith-cpa.example");
    expect(row.logo_path).toBeNull();

    expect(await saveOrgSettings(as("owner"), { org_profile: { name: " ", website: "" } })).toEqual({ success: true });
    expect((await settingsRow(org.owner, org.orgId)).org_profile).toEqual({});
  });

  it("refuses invalid values before anything is written", async () => {
    await saveOrgSettings(as("owner"), { sidecar_cache_retention: "3d", delimiter: "-", subdelimiter: "_" });
    expect(await saveOrgSettings(as("owner"), { org_domain: "localhost" })).toEqual({
      success: false,
      error: "app.settings.orgProfile.invalidOrgDomain",
    });
    expect(await saveOrgSettings(as("owner"), { sidecar_cache_retention: "4294967296d" })).toEqual({
      success: false,
      error: "app.settings.sidecarCache.invalidRetention",
    });
    expect(await saveOrgSettings(as("owner"), { delimiter: ".", subdelimiter: "." })).toEqual({
      success: false,
      error: "app.settings.naming.delimiterSubdelimiterError",
    });
    // Only the delimiter, equal to the stored sub-delimiter.
    expect(await saveOrgSettings(as("owner"), { delimiter: "_" })).toEqual({
      success: false,
      error: "app.settings.naming.delimiterSubdelimiterError",
    });
    const row = await settingsRow(org.owner, org.orgId);
    expect([row.delimiter, row.subdelimiter, row.sidecar_cache_retention]).toEqual(["-", "_", "3d"]);
    expect(await saveOrgSettings(as("owner"), { sidecar_cache_retention: " 30d " })).toEqual({ success: true });
    expect((await settingsRow(org.owner, org.orgId)).sidecar_cache_retention).toBe("30d");
  });

  it("without an active organisation nothing is asked", async () => {
    expect(await saveOrgSettings({ client: org.owner, orgId: undefined }, { delimiter: "-" })).toEqual({
      success: false,
      error: "app.settings.naming.noActiveOrg",
    });
  });

  it("a member's save writes nothing and is answered as a failure, not a success", async () => {
    const before = await settingsRow(org.owner, org.orgId);
    expect(await saveOrgSettings(as("member"), { delimiter: ".", subdelimiter: " " })).toEqual({
      success: false,
      error: "app.settings.saveFailed",
    });
    expect(await saveOrgSettings(as("member"), { sidecar_cache_retention: "forever" })).toEqual({
      success: false,
      error: "app.settings.saveFailed",
    });
    expect(await settingsRow(org.owner, org.orgId)).toEqual(before);
  });

  it("a domain another organisation holds is reported as claimed", async () => {
    const other = await testOrg("Other Firm");
    expect(await saveOrgSettings({ client: other.owner, orgId: other.orgId }, { org_domain: "claimed-firm.example" })).toEqual({ success: true });
    reports.length = 0;
    expect(await saveOrgSettings(as("owner"), { org_domain: "Claimed-Firm.example" })).toEqual({
      success: false,
      error: "app.settings.orgProfile.domainAlreadyClaimed",
    });
    expect(reports.map(([, action]) => action)).toEqual(["save-naming"]);
  });
});

describe("the organisation logo at the stand-in", { timeout: 30_000 }, () => {
  it("uploads, replaces under a new name removing the old object, and removes", async () => {
    const first = await uploadOrgLogo(as("owner"), { type: "image/png", size: PNG.length, body: PNG });
    expect(first.success).toBe(true);
    const firstPath = (await settingsRow(org.owner, org.orgId)).logo_path as string;
    expect(firstPath).toMatch(new RegExp(`^${org.orgId}/[0-9a-f-]{36}\\.png$`));
    expect(first.success && first.url).toBe(org.owner.storage.from(LOGO_BUCKET).getPublicUrl(firstPath).data.publicUrl);
    expect(await objectExists(firstPath)).toBe(true);

    const second = await uploadOrgLogo(as("owner"), { type: "image/webp", size: PNG.length, body: PNG });
    expect(second.success).toBe(true);
    const secondPath = (await settingsRow(org.owner, org.orgId)).logo_path as string;
    expect(secondPath).toMatch(/\.webp$/);
    expect(secondPath).not.toBe(firstPath);
    expect(await objectExists(secondPath)).toBe(true);
    expect(await objectExists(firstPath)).toBe(false);

    expect(await removeOrgLogo(as("owner"))).toEqual({ success: true, url: null });
    expect((await settingsRow(org.owner, org.orgId)).logo_path).toBeNull();
    expect(await objectExists(secondPath)).toBe(false);
  });

  it.each([
    ["image/gif", 10, "app.settings.orgProfile.logo.invalidType"],
    ["image/png", LOGO_MAX_BYTES + 1, "app.settings.orgProfile.logo.tooLarge"],
  ])("refuses a %s of %d bytes in the page", async (type, size, error) => {
    expect(await uploadOrgLogo(as("owner"), { type, size, body: new Uint8Array(size) })).toEqual({ success: false, error });
  });

  it("takes a PNG of exactly 512 KiB", async () => {
    const big = new Uint8Array(LOGO_MAX_BYTES);
    big.set(PNG);
    expect((await uploadOrgLogo(as("owner"), { type: "image/png", size: big.length, body: big })).success).toBe(true);
    await removeOrgLogo(as("owner"));
  });

  it("a member can neither upload nor remove a logo, and the owner's logo stays", async () => {
    await uploadOrgLogo(as("owner"), { type: "image/png", size: PNG.length, body: PNG });
    const path = (await settingsRow(org.owner, org.orgId)).logo_path as string;
    reports.length = 0;
    expect(await uploadOrgLogo(as("member"), { type: "image/png", size: PNG.length, body: PNG })).toEqual({
      success: false,
      error: "app.settings.orgProfile.logo.uploadError",
    });
    expect(await removeOrgLogo(as("member"))).toEqual({ success: false, error: "app.settings.orgProfile.logo.removeError" });
    expect(reports.map(([, action]) => action)).toEqual(["upload-logo", "remove-logo"]);
    expect((await settingsRow(org.owner, org.orgId)).logo_path).toBe(path);
    expect(await objectExists(path)).toBe(true);
    await removeOrgLogo(as("owner"));
  });
});
