import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

import { releaseStampPlugin } from "./build-support/release_stamp";

// The build output is compiled into the executable; ONDREL_UI_OUT_DIR lets the native build keep its own copy.
export default defineConfig({
  plugins: [react(), releaseStampPlugin()],
  base: "/",
  build: {
    outDir: process.env.ONDREL_UI_OUT_DIR ?? "dist",
    emptyOutDir: true,
    // No inline scripts: the security policy admits scripts by origin and hash only.
    modulePreload: { polyfill: false },
    sourcemap: false,
    target: "es2022",
  },
  // An address, not "localhost": a machine whose hosts file lacks that name still runs the tests.
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**"],
    environment: "node",
    // The stand-in backend, for the tests of page code that talks to the backend.
    globalSetup: ["test-support/backend_global_setup.ts"],
    setupFiles: ["test-support/web_crypto.ts", "test-support/async_timeout.ts", "test-support/catalogues.ts"],
    // Many tests talk to the real stand-in and render real trees: on a loaded or two-core machine the
    // default five seconds fails tests that are only slow. Fake timers keep the rest fast regardless.
    testTimeout: 30_000,
  },
});
