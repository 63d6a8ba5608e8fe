import { describe, expect, it } from "vitest";

import type { ListKeyAction } from "./key_map";
import { runListAction, type ListKeyContext } from "./list_key_actions";
import type { OperationRow, ReviewStatus } from "./review_types";

const row = (id: string, status: ReviewStatus = "pending"): OperationRow => ({
  id,
  index: Number(id.slice(1)),
  operationType: "rename",
  sourcePath: `/r/${id}.pdf`,
  destinationPath: `/r/${id}-new.pdf`,
  status,
  isEdited: false,
  inPlace: false,
  issues: [],
  blocked: false,
});

const ROWS = [row("r0"), row("r1", "accepted"), row("r2"), row("r3")];

/** A context over ROWS whose every effect is written down as one line. */
function recorded(options: { currentId?: string; selected?: string[]; anchor?: string; doublePress?: boolean; counts?: Partial<Record<ReviewStatus, number>> }) {
  const calls: string[] = [];
  const current = ROWS.find((r) => r.id === options.currentId);
  const context: ListKeyContext = {
    currentId: options.currentId,
    current,
    anchor: { current: options.anchor },
    selection: {
      visible: ROWS,
      indexOf: (id) => ROWS.findIndex((r) => r.id === id),
      visibleSelected: ROWS.filter((r) => options.selected?.includes(r.id)),
      toggle: (id) => void calls.push(`toggle ${id}`),
      extendTo: (from, to) => void calls.push(`extend ${from}..${to}`),
      selectAllVisible: () => void calls.push("select all"),
      clear: () => void calls.push("clear"),
      acceptSelected: async () => void calls.push("accept selected"),
      dismissSelected: () => void calls.push("dismiss selected"),
      undoSelected: () => void calls.push("undo selected"),
    },
    review: {
      setStatus: (ids, status) => void calls.push(`${status} ${ids.join(",")}`),
      acceptAll: async () => void calls.push("accept all"),
      apply: async () => void calls.push("apply"),
      openFile: async (r) => void calls.push(`open ${r.id}`),
    },
    counts: { pending: 0, accepted: 1, dismissed: 0, ...options.counts },
    makeCurrent: (id) => void calls.push(`current ${id}`),
    accept: (r) => void calls.push(`accept ${r.id}`),
    startEdit: (r) => void calls.push(`edit ${r.id}`),
    openPressed: () => options.doublePress === true,
  };
  return { context, calls };
}

describe("the review list's keys", () => {
  it.each<[string, ListKeyAction, Parameters<typeof recorded>[0], string[], string | undefined]>([
    ["down from nothing takes the first row", { type: "move", by: 1, extend: false }, {}, ["current r0"], undefined],
    ["up from nothing takes the last row", { type: "move", by: -1, extend: false }, {}, ["current r3"], undefined],
    ["down stops at the last row", { type: "move", by: 1, extend: false }, { currentId: "r3" }, ["current r3"], undefined],
    ["a plain move forgets the range's start", { type: "move", by: 1, extend: false }, { currentId: "r1", anchor: "r0" }, ["current r2"], undefined],
    ["shift-down widens the selection from the current row", { type: "move", by: 1, extend: true }, { currentId: "r1" }, ["extend r1..2", "current r2"], "r1"],
    ["a second shift-down keeps the range's start", { type: "move", by: 1, extend: true }, { currentId: "r2", anchor: "r1" }, ["extend r1..3", "current r3"], "r1"],
    ["space toggles the current row", { type: "toggleSelection" }, { currentId: "r2" }, ["toggle r2"], undefined],
    ["accept takes the picked rows before the current one", { type: "accept" }, { currentId: "r0", selected: ["r2"] }, ["accept selected"], undefined],
    ["accept without picked rows takes a pending current row", { type: "accept" }, { currentId: "r0" }, ["accept r0"], undefined],
    ["accept leaves an accepted current row", { type: "accept" }, { currentId: "r1" }, [], undefined],
    ["dismiss without picked rows dismisses the current one", { type: "dismiss" }, { currentId: "r2" }, ["dismissed r2"], undefined],
    ["undo with picked rows undoes those", { type: "undo" }, { currentId: "r2", selected: ["r1"] }, ["undo selected"], undefined],
    ["apply waits while rows are pending", { type: "apply" }, { counts: { pending: 1 } }, [], undefined],
    ["apply runs once every row is decided", { type: "apply" }, {}, ["apply"], undefined],
    ["one press of the open key opens nothing", { type: "openPress" }, { currentId: "r2" }, [], undefined],
    ["a double press opens the current file", { type: "openPress" }, { currentId: "r2", doublePress: true }, ["open r2"], undefined],
  ])("%s", (_name, action, options, calls, anchor) => {
    const run = recorded(options);
    runListAction(action, run.context);
    expect(run.calls).toEqual(calls);
    expect(run.context.anchor.current).toBe(anchor);
  });
});
