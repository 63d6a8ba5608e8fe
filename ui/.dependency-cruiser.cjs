// The page's dependency rules: each layer imports only itself and the layers before it, the domain
// nothing outside itself, no module takes part in a cycle, and the test doubles in test-support are for
// tests alone.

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

const rules = [
  {
    name: "no-cycle",
    severity: "error",
    comment: "A cycle makes its modules one unit that can be neither understood nor tested alone.",
    from: {},
    to: { circular: true },
  },
  {
    name: "domain-is-pure",
    severity: "error",
    comment:
      "Document kinds and naming rules are pure: they neither reach the native side nor use the page's services; the path text rules are pure too.",
    from: { path: "^domain/" },
    to: { path: ["^base/", "^bridge/", "^core/"], pathNot: "^base/paths\\.ts$" },
  },
  {
    name: "build-support-stands-on-core",
    severity: "error",
    comment:
      "The build's plugins read the page's ground (base, core) and the one list of sign-in texts the first paint carries, never a feature.",
    from: { path: "^build-support/", pathNot: "\\.test\\.ts$" },
    to: {
      path: layers.slice(layers.findIndex((layer) => layer.name === "domain")).flatMap((layer) => layer.path).concat(["^bridge/", "^test-support/"]),
      pathNot: "^auth/start_form_keys\\.ts$",
    },
  },
  {
    name: "only-the-build-uses-build-support",
    severity: "error",
    comment: "The build's plugins run in the build alone: nothing the page ships imports them.",
    from: { pathNot: ["^build-support/", "^vite\\.config\\.ts$"] },
    to: { path: "^build-support/" },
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

module.exports = {
  forbidden: rules,
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: ["^node_modules/", "^dist/"] },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: { extensions: [".ts", ".tsx", ".js", ".mjs", ".json"] },
  },
};
