import { describe, expect, it } from "vitest";

import { builderPartsOf, moveBuilderPart, previewDate, rejoinForSubdelimiter, renderBuilder, setPartFormat } from "./date_format_builder";
import { LOGO_MAX_BYTES, newLogoPath, validateLogoFile } from "./logo_file";
import { DELIMITER_CHOICES, delimiterBadge, delimiterExample, namingFormOf } from "./naming_form";
import { normalizeOrgProfile, profileFieldsOf, validateOrgDomain, validateOrgPhone } from "./org_profile";
import { MAX_RETENTION_DAYS, isValidRetention, normalizeRetention, retentionOfRow } from "./retention";

describe("phone numbers", () => {
  it.each([
    [undefined, { ok: true, value: null }],
    [null, { ok: true, value: null }],
    ["   ", { ok: true, value: null }],
    ["(555) 123-4567", { ok: true, value: "+15551234567" }],
    ["1 555 123 4567", { ok: true, value: "+15551234567" }],
    ["0044 20 7946 0958", { ok: true, value: "+442079460958" }],
    ["+44 (20) 7946-0958", { ok: true, value: "+442079460958" }],
    ["+0123", { ok: false }],
    ["+1", { ok: false }],
    ["+1234567890123456", { ok: false }],
    ["no digits", { ok: false }],
    [5551234567, { ok: false }],
  ])("%j gives %j", (value, expected) => {
    expect(validateOrgPhone(value)).toEqual(expected);
  });
});

describe("organisation domains", () => {
  it.each([
    [null, { ok: true, value: null }],
    ["", { ok: true, value: null }],
    ["  Firm.Example.COM ", { ok: true, value: "firm.example.com" }],
    ["my-firm.co.uk", { ok: true, value: "my-firm.co.uk" }],
    ["localhost", { ok: false }],
    ["-a.com", { ok: false }],
    ["a-.com", { ok: false }],
    ["a..com", { ok: false }],
    ["firm_x.com", { ok: false }],
    [`${"a".repeat(64)}.com`, { ok: false }],
    [`${"a".repeat(63)}.com`, { ok: true, value: `${"a".repeat(63)}.com` }],
    [42, { ok: false }],
  ])("%j gives %j", (value, expected) => {
    expect(validateOrgDomain(value)).toEqual(expected);
  });
});

describe("profile normalisation", () => {
  it.each([
    ["not an object", "text", {}],
    ["a list", ["name"], {}],
    ["all blank", { name: " ", email: "", phone: "  ", address: "", website: "" }, {}],
    [
      "trimmed texts and the international phone",
      { name: " Smith CPA ", email: "a@b.test", phone: "(555) 123-4567", address: "1 Main St\nTown", website: " https://smith.test ", extra: "x" },
      { name: "Smith CPA", email: "a@b.test", phone: "+15551234567", address: "1 Main St\nTown", website: "https://smith.test" },
    ],
    ["an invalid phone is dropped", { name: "A", phone: "+0123" }, { name: "A" }],
    ["non-text values are dropped", { name: 5, email: null }, {}],
  ])("%s", (_case, value, expected) => {
    expect(normalizeOrgProfile(value)).toEqual(expected);
  });

  it("fills the form from a row, empty where it has nothing", () => {
    expect(profileFieldsOf({ org_profile: { name: "A", phone: "+15551234567" }, org_domain: null })).toEqual({
      name: "A",
      email: "",
      phone: "+15551234567",
      address: "",
      website: "",
      orgDomain: "",
    });
    expect(profileFieldsOf(null).orgDomain).toBe("");
  });
});

describe("logo files", () => {
  it.each([
    ["image/png", LOGO_MAX_BYTES, "ok"],
    ["image/png", LOGO_MAX_BYTES + 1, "tooLarge"],
    ["image/jpeg", 10, "ok"],
    ["image/webp", 10, "ok"],
    ["image/gif", 10, "invalidType"],
    // The type is checked before the size.
    ["image/gif", LOGO_MAX_BYTES * 4, "invalidType"],
    ["", 0, "invalidType"],
  ])("%s of %d bytes: %s", (type, size, expected) => {
    expect(validateLogoFile(type, size)).toBe(expected);
  });

  it("puts a logo under the organisation's folder with a new name and its type's extension", () => {
    expect(newLogoPath("org-1", "image/jpeg", () => "u-1")).toBe("org-1/u-1.jpg");
    expect(newLogoPath("org-1", "image/webp", () => "u-2")).toBe("org-1/u-2.webp");
    expect(() => newLogoPath("org-1", "image/gif")).toThrow();
  });
});

describe("retention values", () => {
  it.each([
    ["never", "never"],
    ["forever", "forever"],
    ["1d", "1d"],
    ["30d", "30d"],
    [" 30d ", "30d"],
    [`${MAX_RETENTION_DAYS}d`, `${MAX_RETENTION_DAYS}d`],
    ["0d", undefined],
    ["030d", undefined],
    ["30", undefined],
    ["d", undefined],
    ["30D", undefined],
    ["+30d", undefined],
    ["Never", undefined],
    // Counts beyond what the native cache policy can hold.
    [`${MAX_RETENTION_DAYS + 1}d`, undefined],
    ["99999999999999999999d", undefined],
    [30, undefined],
  ])("%j normalises to %j", (value, expected) => {
    expect(normalizeRetention(value)).toBe(expected);
    if (typeof value === "string") expect(isValidRetention(value)).toBe(expected !== undefined && value === expected);
  });

  it("a row without a value counts as never", () => {
    expect(retentionOfRow({ sidecar_cache_retention: null })).toBe("never");
    expect(retentionOfRow(null)).toBe("never");
    expect(retentionOfRow({ sidecar_cache_retention: "12d" })).toBe("12d");
  });
});

describe("the naming example line", () => {
  const pairs = DELIMITER_CHOICES.flatMap((d) => DELIMITER_CHOICES.filter((s) => s.value !== d.value).map((s) => [d.value, s.value] as const));
  // What composition writes: blanks and the delimiter inside a segment become the sub-delimiter ("_" when
  // none), and no delimiter is "-".
  const expected: Record<string, string> = {
    "-|_": "Quick_Fox-Lazy_Brown_Dog",
    "-|.": "Quick.Fox-Lazy.Brown.Dog",
    "-| ": "Quick Fox-Lazy Brown Dog",
    "-|": "Quick_Fox-Lazy_Brown_Dog",
    "_|-": "Quick-Fox_Lazy-Brown-Dog",
    "_|.": "Quick.Fox_Lazy.Brown.Dog",
    "_| ": "Quick Fox_Lazy Brown Dog",
    "_|": "Quick_Fox_Lazy_Brown_Dog",
    ".|-": "Quick-Fox.Lazy-Brown-Dog",
    ".|_": "Quick_Fox.Lazy_Brown_Dog",
    ".| ": "Quick Fox.Lazy Brown Dog",
    ".|": "Quick_Fox.Lazy_Brown_Dog",
    " |-": "Quick-Fox Lazy-Brown-Dog",
    " |_": "Quick_Fox Lazy_Brown_Dog",
    " |.": "Quick.Fox Lazy.Brown.Dog",
    " |": "Quick_Fox Lazy_Brown_Dog",
    "|-": "Quick-Fox-Lazy-Brown-Dog",
    "|_": "Quick_Fox-Lazy_Brown_Dog",
    "|.": "Quick.Fox-Lazy.Brown.Dog",
    "| ": "Quick Fox-Lazy Brown Dog",
  };

  it("covers every pair of different choices", () => {
    expect(pairs.map(([d, s]) => `${d}|${s}`).sort()).toEqual(Object.keys(expected).sort());
  });

  it.each(pairs)("delimiter %j with sub-delimiter %j", (delimiter, subdelimiter) => {
    expect(delimiterExample(delimiter, subdelimiter)).toBe(expected[`${delimiter}|${subdelimiter}`]);
  });

  it("offers no path separator and shows none and the blank on readable badges", () => {
    expect(DELIMITER_CHOICES.map((c) => c.value)).toEqual(["-", "_", ".", " ", ""]);
    expect([delimiterBadge(""), delimiterBadge(" "), delimiterBadge("-")]).toEqual(["∅", "\u00a0", "-"]);
  });

  it("starts the form from the row, else from the defaults with an empty date format", () => {
    expect(namingFormOf(null)).toEqual({ delimiter: "-", subdelimiter: "_", date_format: "" });
    expect(namingFormOf({ delimiter: "", subdelimiter: ".", date_format: "x" })).toEqual({ delimiter: "", subdelimiter: ".", date_format: "x" });
  });
});

describe("the date-format builder", () => {
  const STORED = "{{ year.YYYY }}_{{ month.MM }}_{{ day.DD }}";

  it.each([
    ["", ["year.YYYY", "month.MM", "day.DD"]],
    ["YYYY-MM-DD", ["year.YYYY", "month.MM", "day.DD"]],
    ["{{day.DD}}/{{ month.MMM }}/{{year.YY}}", ["day.DD", "month.MMM", "year.YY"]],
  ])("reads %j as %j", (stored, parts) => {
    expect(builderPartsOf(stored).map((p) => `${p.type}.${p.format}`)).toEqual(parts);
  });

  it("renders with the sub-delimiter, and none joins the parts directly", () => {
    const parts = moveBuilderPart(builderPartsOf(STORED), 2, 0);
    expect(renderBuilder(parts, "-")).toBe("{{ day.DD }}-{{ year.YYYY }}-{{ month.MM }}");
    expect(renderBuilder(setPartFormat(parts, 2, "MMM"), "")).toBe("{{ day.DD }}{{ year.YYYY }}{{ month.MMM }}");
  });

  it("a new sub-delimiter rewrites a valid template and leaves an empty or invalid one", () => {
    expect(rejoinForSubdelimiter(STORED, ".")).toBe("{{ year.YYYY }}.{{ month.MM }}.{{ day.DD }}");
    expect(rejoinForSubdelimiter(STORED, "_")).toBe(STORED);
    expect(rejoinForSubdelimiter("", ".")).toBe("");
    expect(rejoinForSubdelimiter("YYYY-MM-DD", ".")).toBe("YYYY-MM-DD");
  });

  it("previews a day with the builder's parts", () => {
    const day = new Date(2025, 0, 15);
    expect(previewDate(builderPartsOf(STORED), "_", day)).toBe("2025_01_15");
    expect(previewDate(setPartFormat(builderPartsOf(STORED), 1, "MMM"), "", day)).toBe("2025Jan15");
    expect(previewDate(setPartFormat(builderPartsOf(STORED), 0, "YY"), ".", day)).toBe("25.01.15");
  });
});
