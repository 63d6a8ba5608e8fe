// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { NO_FILTERS } from "./filters";
import type { OperationRow, ReviewStatus } from "./review_types";
import { useReviewSelection } from "./use_plan_review";

const row = (id: string, name: string, status: ReviewStatus = "pending", isEdited = false): OperationRow => ({
  id,
  index: 0,
  operationType: "rename",
  sourcePath: `/r/${name}`,
  destinationPath: `/r/${name}`,
  status,
  isEdited,
  inPlace: false,
  issues: [],
  blocked: false,
});

function review(rows: OperationRow[]) {
  const calls: string[] = [];
  return {
    calls,
    rows,
    acceptSelected: async (picked: readonly OperationRow[]) => void calls.push(`accept ${picked.map((r) => r.id).join(",")}`),
    setStatus: (ids: readonly string[], status: ReviewStatus) => void calls.push(`${status} ${ids.join(",")}`),
    dismissAll: () => void calls.push("dismiss all"),
  };
}

describe("a review's selection", () => {
  it("acts on the picked rows the filters show, and says when some are hidden", async () => {
    const plan = review([row("a", "invoice.pdf"), row("b", "w2.pdf", "accepted"), row("c", "invoice-2.pdf", "dismissed")]);
    const { result } = renderHook(() => useReviewSelection(plan));
    act(() => result.current.selectAllVisible());
    act(() => result.current.setFilters({ ...NO_FILTERS, name: "invoice" }));
    expect(result.current.visibleSelected.map((r) => r.id)).toEqual(["a", "c"]);
    expect(result.current.hiddenSelected).toBe(true);
    await act(() => result.current.acceptSelected());
    act(() => result.current.dismissSelected());
    act(() => result.current.undoSelected());
    expect(plan.calls).toEqual(["accept a,c", "dismissed a,c", "pending c"]);
    act(() => result.current.toggle("a"));
    expect([...result.current.selected]).toEqual(["b", "c"]);
    act(() => result.current.extendTo("a", 1));
    expect([...result.current.selected].sort()).toEqual(["a", "b", "c"]);
    act(() => result.current.clear());
    expect(result.current.selected.size).toBe(0);
  });

  it.each([
    ["only pending rows: no question", [row("a", "a.pdf")], undefined, ["dismiss all"], false],
    ["an accepted row, agreed", [row("a", "a.pdf", "accepted")], true, ["dismiss all"], true],
    ["an edited row, refused", [row("a", "a.pdf", "pending", true)], false, [], true],
  ])("dismisses all with %s", async (_name, rows, answer, calls, asked) => {
    const plan = review(rows);
    let questions = 0;
    const confirm = async () => {
      questions += 1;
      return answer === true;
    };
    const { result } = renderHook(() => useReviewSelection(plan));
    await act(() => result.current.dismissAll(confirm));
    expect(plan.calls).toEqual(calls);
    expect(questions > 0).toBe(asked);
  });
});
