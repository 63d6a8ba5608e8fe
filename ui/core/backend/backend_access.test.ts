import { describe, expect, it } from "vitest";

import { backendAccess } from "./backend_access";

const settings = { supabaseUrl: "http://127.0.0.1:9", supabasePublishableKey: "pk" };

describe("backendAccess", () => {
  it("fills the backend keys from the settings, a fresh token and the organisation", async () => {
    await expect(backendAccess("org-1", { settings, getToken: async () => "jwt" })).resolves.toEqual({
      supabaseUrl: "http://127.0.0.1:9",
      publishableKey: "pk",
      authToken: "jwt",
      orgId: "org-1",
    });
  });

  it("answers null without a signed-in user", async () => {
    await expect(backendAccess("org-1", { settings, getToken: async () => null })).resolves.toBeNull();
  });
});
