// Which rows the list shows and in what order.

import { effectiveName } from "./rows";
import { OPERATION_TYPES, type OperationRow, type OrganizeOperationType } from "./review_types";

export type SortKey = "none" | "name" | "operationType" | "status";

export interface RowFilters {
  readonly name: string;
  readonly operationType: OrganizeOperationType | "all";
  readonly blockedOnly: boolean;
  readonly editedOnly: boolean;
  readonly pendingOnly: boolean;
  readonly sort: SortKey;
  readonly descending: boolean;
}

export const NO_FILTERS: RowFilters = {
  name: "",
  operationType: "all",
  blockedOnly: false,
  editedOnly: false,
  pendingOnly: false,
  sort: "none",
  descending: false,
};

export function filtersActive(filters: RowFilters): boolean {
  return (
    filters.name.trim() !== "" || filters.operationType !== "all" || filters.blockedOnly || filters.editedOnly || filters.pendingOnly
  );
}

const STATUS_ORDER = { pending: 0, accepted: 1, dismissed: 2 } as const;

export function visibleRows(rows: readonly OperationRow[], filters: RowFilters): OperationRow[] {
  const needle = filters.name.trim().toLowerCase();
  const shown = rows.filter(
    (row) =>
      (needle === "" || effectiveName(row).toLowerCase().includes(needle)) &&
      (filters.operationType === "all" || row.operationType === filters.operationType) &&
      (!filters.blockedOnly || row.blocked) &&
      (!filters.editedOnly || row.isEdited) &&
      (!filters.pendingOnly || row.status === "pending"),
  );
  if (filters.sort === "none") return shown;
  const key = (row: OperationRow): string | number =>
    filters.sort === "name"
      ? effectiveName(row).toLowerCase()
      : filters.sort === "operationType"
        ? OPERATION_TYPES.indexOf(row.operationType)
        : STATUS_ORDER[row.status];
  const sign = filters.descending ? -1 : 1;
  // Stable: equal keys keep the plan's order.
  return shown
    .map((row) => ({ row, key: key(row) }))
    .sort((a, b) => (a.key < b.key ? -sign : a.key > b.key ? sign : a.row.index - b.row.index))
    .map(({ row }) => row);
}
