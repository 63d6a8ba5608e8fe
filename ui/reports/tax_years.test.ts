import { describe, expect, it } from "vitest";

import { comparisonLabel, createTdrTabStore, defaultComparisonState, saveComparisonState, validReportCache } from "./comparison_state";
import { checkPickedYear, checkYearPair, folderTaxYear, isSameFolder, normaliseFolderPath, yearIssueTextKey } from "./tax_years";

describe("folderTaxYear", () => {
  it.each([
    ["C:/Clients/A/2024", 2024],
    ["C:/Clients/2024/A", 2024],
    ["C:/Clients/A 2024 Returns", 2024],
    ["C:/Clients/A-2024", 2024],
    ["C:\\Clients\\Reyes\\2023", 2023],
    ["/home/ana/Clients/2022/Reyes 2024", 2022],
    ["/home/ana/Clients/Reyes (2021)/", 2021],
    ["C:/Clients/A_2024", 1999],
    ["C:/Clients/A", 1999],
    ["C:/Clients/A2024", 1999],
    ["C:/Clients/2024A", 1999],
    ["C:/Clients/A 1899", 1999],
    ["C:/Clients/A 2100", 1999],
    ["C:/Clients/2100", 1999],
    ["C:/Clients/20245", 1999],
    ["", 1999],
  ])("%s gives %i (fallback 1999)", (path, year) => expect(folderTaxYear(path, 1999)).toBe(year));
});

describe("year checks", () => {
  it.each([
    ["prior", 2023, null, null],
    ["prior", 2024, 2024, "equal_years"],
    ["prior", 2025, 2024, "prior_not_before_current"],
    ["prior", 2023, 2024, null],
    ["current", 2024, 2024, "equal_years"],
    ["current", 2023, 2024, "prior_not_before_current"],
    ["current", 2025, 2024, null],
  ] as const)("picking %s %i against %s: %s", (kind, picked, other, issue) =>
    expect(checkPickedYear(kind, picked, other)).toBe(issue),
  );

  it.each([
    [2023, 2024, null],
    [2024, 2024, "equal_years"],
    [2025, 2024, "prior_not_before_current"],
  ] as const)("pair %i, %i: %s", (prior, current, issue) => expect(checkYearPair(prior, current)).toBe(issue));

  it("shows each issue by its own text", () => {
    expect(yearIssueTextKey("equal_years")).toBe("errors.yearOrderEqual");
    expect(yearIssueTextKey("prior_not_before_current")).toBe("errors.yearOrderSwapped");
  });
});

describe("folder identity", () => {
  it.each([
    ["C:\\Clients\\A\\", "C:/Clients/A"],
    ["/home/ana/Reyes 2024//", "/home/ana/Reyes 2024"],
    ["/home/ana/Reyes", "/home/ana/Reyes"],
  ])("%s normalises to %s", (path, normal) => expect(normaliseFolderPath(path)).toBe(normal));

  it.each([
    ["/c/A", "/c/A/", true],
    ["C:\\c\\A", "C:/c/A", true],
    ["/c/A", "/c/a", false],
    ["/c/A", null, false],
  ] as const)("%s and %s are the same folder: %s", (a, b, same) => expect(isSameFolder(a, b)).toBe(same));
});

describe("comparison tabs", () => {
  const clock = () => new Date(2026, 4, 1);

  it("start with one tab labelled by the previous and the current year, and keep the last one open", () => {
    const store = createTdrTabStore(clock);
    const [first] = store.getSnapshot().tabs;
    expect(first?.label).toBe("2025\u20132026");
    expect(store.closeTab(first!.id)).toBe(false);
    expect(defaultComparisonState(clock())).toEqual({
      priorYearFolderPath: null,
      currentYearFolderPath: null,
      priorYearLabel: 2025,
      currentYearLabel: 2026,
    });
  });

  it("open at most 100 tabs", () => {
    const store = createTdrTabStore(clock);
    for (let i = 1; i < 100; i++) expect(store.createDefaultTabAndActivate().ok).toBe(true);
    expect(store.canCreateTab()).toBe(false);
    expect(store.createDefaultTabAndActivate()).toEqual({ ok: false, reason: "tab-cap" });
  });

  it("take the report's client name as label when saved, else the two years", () => {
    const store = createTdrTabStore(clock);
    const tabId = store.getSnapshot().tabs[0]!.id;
    const base = { ...defaultComparisonState(clock()), priorYearLabel: 2023, currentYearLabel: 2024 };
    saveComparisonState(store, tabId, base);
    expect(store.getSnapshot().tabs[0]?.label).toBe("2023\u20132024");
    const report = { clientName: "  Reyes Family " } as never;
    const cached = { ...base, reportCache: { phase: "report" as const, report, errorMessage: null, priorYearFolderPath: "/a", currentYearFolderPath: "/b" } };
    saveComparisonState(store, tabId, cached);
    expect(store.getSnapshot().tabs[0]?.label).toBe("Reyes Family");
    expect(comparisonLabel({ ...cached, reportCache: { ...cached.reportCache, report: { clientName: " " } as never } })).toBe("2023\u20132024");
  });

  it("count a cached report only for the folders it was made for", () => {
    const cache = { phase: "error" as const, report: null, errorMessage: "x", priorYearFolderPath: "/c/A 2023", currentYearFolderPath: "/c/A 2024" };
    const state = { ...defaultComparisonState(clock()), priorYearFolderPath: "/c/A 2023", currentYearFolderPath: "/c/A 2024", reportCache: cache };
    expect(validReportCache(state)).toBe(cache);
    expect(validReportCache({ ...state, currentYearFolderPath: "/c/B 2024" })).toBeUndefined();
    expect(validReportCache({ ...state, priorYearFolderPath: null })).toBeUndefined();
  });
});
