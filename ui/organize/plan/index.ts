export * from "./plan_operations";
export * from "./batch_conflicts";
