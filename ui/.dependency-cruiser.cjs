// The page's dependency rules: each layer imports only itself and the layers before it, no module
// takes part in a cycle, and the test doubles in test-support are for tests alone.

// From the ground up; a feature may import the features listed before it.
const layers = [
  { name: "base", path: ["^base/"] },
  { name: "bridge", path: ["^bridge/"] },
  { name: "core", path: ["^core/"] },
  { name: "domain", path: ["^domain/"] },
  { name: "file-bank", path: ["^file-bank/"] },
  { name: "organize", path: ["^organize/"] },
  { name: "assistant", path: ["^assistant/"] },
  { name: "reports", path: ["^reports/"] },
  { name: "settings", path: ["^settings/"] },
  { name: "markdown", path: ["^markdown/"] },
  { name: "update", path: ["^update/"] },
  { name: "auth", path: ["^auth/"] },
  { name: "chat", path: ["^chat/"] },
  { name: "shell", path: ["^shell/"] },
];


// Imports that break a rule today and are still to be moved: [importing file, imported file].
const allowed = [
  ["core/telemetry/crash_report_bridge.ts", "file-bank/timers.ts"],
  ["assistant/safeguard/StopCard.test.tsx", "chat/cards/registry.ts"],
  ["assistant/safeguard/StopCard.tsx", "chat/cards/registry.ts"],
  ["assistant/tools/edit_pdf/EditPdfCard.tsx", "chat/cards/registry.ts"],
  ["assistant/tools/edit_pdf/index.ts", "chat/cards/registry.ts"],
  ["chat/organize_plans.ts", "chat/stored_chat_paths.ts"],
  ["chat/stored_chat_paths.ts", "chat/organize_plans.ts"],
  ["file-bank/use_file_bank.test.tsx", "shell/frame/BackgroundProcessingProvider.tsx"],
  ["file-bank/use_file_bank_session.ts", "shell/frame/BackgroundProcessingProvider.tsx"],
  ["organize/plan/plan_operations.ts", "assistant/tools/picked_root.ts"],
  ["organize/view/CreatePlanDialog.tsx", "assistant/tools/organize_files/rename_proposals.ts"],
  ["organize/view/CreatePlanDialog.tsx", "assistant/tools/organize_files/sidecar_envelopes.ts"],
  ["organize/view/organize_view.test.ts", "assistant/tools/organize_files/rename_proposals.ts"],
  ["reports/TaxComparisonView.tsx", "shell/frame/BackgroundProcessingProvider.tsx"],
  ["reports/tdr_file_bank.tsx", "shell/frame/BackgroundProcessingProvider.tsx"],
];

const rules = [
  {
    name: "no-cycle",
    severity: "error",
    comment: "A cycle makes its modules one unit that can be neither understood nor tested alone.",
    from: {},
    to: { circular: true },
  },
  {
    name: "test-support-only-for-tests",
    severity: "error",
    comment: "Test doubles and fixtures never ship in the page.",
    from: { pathNot: ["\\.test\\.tsx?$", "^test-support/", "^vite\\.config\\.ts$"] },
    to: { path: "^test-support/" },
  },
];
layers.forEach((layer, index) => {
  for (const later of layers.slice(index + 1)) {
    rules.push({
      name: `${layer.name}-not-on-${later.name}`,
      severity: "error",
      comment: `${layer.name} comes before ${later.name} and does not depend on it.`,
      from: { path: layer.path },
      to: { path: later.path },
    });
  }
});

const exact = (file) => `^${file.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`;
const matches = (spec, file) =>
  (spec.path === undefined || [spec.path].flat().some((p) => new RegExp(p).test(file))) &&
  ![spec.pathNot ?? []].flat().some((p) => new RegExp(p).test(file));

// Each allowed import is taken out of every rule: its importing file gets the rule without that target.
const forbidden = rules.flatMap((rule) => {
  const importers = [...new Set(allowed.map(([from]) => from))].filter((from) => matches(rule.from, from));
  if (importers.length === 0) return [rule];
  const general = { ...rule, from: { ...rule.from, pathNot: [rule.from.pathNot ?? []].flat().concat(importers.map(exact)) } };
  const narrowed = importers.map((from) => ({
    ...rule,
    from: { path: exact(from) },
    to: {
      ...rule.to,
      pathNot: [rule.to.pathNot ?? []].flat().concat(allowed.filter(([f]) => f === from).map(([, to]) => exact(to))),
    },
  }));
  return [general, ...narrowed];
});

module.exports = {
  forbidden,
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: ["^node_modules/", "^dist/"] },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: { extensions: [".ts", ".tsx", ".js", ".mjs", ".json"] },
  },
};
