import { describe, expect, it } from "vitest";

import { createTranslator, messagesOf } from "../../core/languages";
import type { OrganizeOperationType } from "../plan";
import { appliedCounts, appliedParts, appliedSummaryText } from "./applied_summary";

const TYPES: Record<string, OrganizeOperationType> = { r1: "rename", r2: "rename", m1: "move", d1: "deleteFile", d2: "deleteDirectory", c1: "createDirectory" };
const typeOf = (id: string) => TYPES[id];
const step = (status: string, organizeOperationId?: string) => ({ status, ...(organizeOperationId !== undefined ? { organizeOperationId } : {}) });

describe("what a run did to the disk", () => {
  it.each([
    ["renames and a move", [step("succeeded", "r1"), step("succeeded", "r2"), step("succeeded", "m1")], "Renamed: 2 · Moved: 1"],
    [
      "a parent folder the plan added, a created folder and two deletions",
      [step("succeeded"), step("succeeded", "c1"), step("succeeded", "m1"), step("succeeded", "d1"), step("succeeded", "d2")],
      "Moved: 1 · Moved to the trash: 2 · Folders created: 2",
    ],
    ["a step already done", [step("skipped", "r1"), step("succeeded", "r2")], "Renamed: 1 · Already in place: 1"],
    ["a failure and a rollback", [step("rolledBack", "r1"), step("failed", "m1"), step("notAttempted", "d1")], "Failed: 1 · Not applied: 2"],
    ["a time limit met halfway", [step("succeeded", "r1"), step("notAttempted", "r2")], "Renamed: 1 · Not applied: 1"],
  ])("%s", (_case, stepResults, expected) => {
    const translate = createTranslator("en", messagesOf("en"));
    expect(appliedSummaryText(translate, appliedCounts({ stepResults }, typeOf))).toBe(expected);
  });

  it("names nothing for a run without steps, and leaves out a success it cannot place", () => {
    const translate = createTranslator("en", messagesOf("en"));
    expect(appliedSummaryText(translate, appliedCounts({ stepResults: [] }, typeOf))).toBeUndefined();
    expect(appliedParts(appliedCounts({ stepResults: [step("succeeded", "unknown")] }, typeOf))).toEqual([]);
  });

  it("speaks every language of the page", () => {
    const counts = appliedCounts({ stepResults: [step("succeeded", "r1"), step("succeeded", "d1"), step("failed", "m1")] }, typeOf);
    expect(appliedSummaryText(createTranslator("es", messagesOf("es")), counts)).toBe("Renombrados: 1 · Enviados a la papelera: 1 · Con errores: 1");
    expect(appliedSummaryText(createTranslator("zh", messagesOf("zh")), counts)).toBe("已重命名：1 · 已移到废纸篓：1 · 失败：1");
    expect(appliedSummaryText(createTranslator("zh-Hant", messagesOf("zh-Hant")), counts)).toBe("已重新命名：1 · 已移到垃圾桶：1 · 失敗：1");
  });
});
