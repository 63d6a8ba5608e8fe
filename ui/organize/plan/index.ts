export * from "./plan_operations";
export * from "./batch_conflicts";
export * from "./path_safe_settings";
