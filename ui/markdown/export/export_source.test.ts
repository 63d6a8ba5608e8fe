import { describe, expect, it } from "vitest";

import { fetchLogoDataUrl, preparedByData, profileOf, subDelimiterOf } from "./export_source";

const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);
const answering = (response: Response | Error) => (async () => {
  if (response instanceof Error) throw response;
  return response;
}) as unknown as typeof fetch;

describe("the organisation's part of an export", () => {
  it.each<[string, Response | Error, string | null]>([
    ["an image", new Response(png, { headers: { "content-type": "image/png" } }), "data:image/png;base64,iVBORw=="],
    ["an image with parameters", new Response(png, { headers: { "content-type": "Image/PNG; charset=binary" } }), "data:image/png;base64,iVBORw=="],
    ["a page instead of an image", new Response("<html>", { headers: { "content-type": "text/html" } }), null],
    ["a missing logo", new Response("gone", { status: 404, headers: { "content-type": "image/png" } }), null],
    ["a network failure", new TypeError("Failed to fetch"), null],
  ])("turns %s into %s", async (_name, response, expected) => {
    expect(await fetchLogoDataUrl("https://backend.example/logo.png", answering(response))).toBe(expected);
  });

  it("fetches nothing without a logo address, and reads the profile and sub-delimiter from the settings row", async () => {
    const never = (() => {
      throw new Error("no fetch expected");
    }) as unknown as typeof fetch;
    expect(await fetchLogoDataUrl(null, never)).toBeNull();
    const settings = { org_profile: { name: "Meridian CPA", phone: "+15551234567" }, subdelimiter: "-" };
    expect(await preparedByData({ name: "Meridian", logo_url: null }, settings, never)).toEqual({
      organization: { name: "Meridian", logo_url: null },
      profile: { name: "Meridian CPA", phone: "+15551234567" },
      logoDataUrl: null,
    });
    expect(await preparedByData(undefined, null, never)).toEqual({ organization: null, profile: null, logoDataUrl: null });
    expect(profileOf({ org_profile: ["not", "a", "profile"], subdelimiter: null })).toBeNull();
    expect(subDelimiterOf(settings)).toBe("-");
    expect(subDelimiterOf({ org_profile: {}, subdelimiter: null })).toBeNull();
    // A row the backend answered with a wrong type still gives no sub-delimiter.
    expect(subDelimiterOf(JSON.parse('{"org_profile": {}, "subdelimiter": 7}'))).toBeNull();
  });
});
