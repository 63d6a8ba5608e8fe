import { fileURLToPath } from "node:url";

import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

import { inlineEntryStylesPlugin } from "./build-support/inline_entry_styles";
import { releaseStampPlugin } from "./build-support/release_stamp";
import { startFormTextsPlugin } from "./build-support/start_form_texts";

// A worker has no document: the HTML-entity decoder's browser build makes an element to decode with, so
// the export worker takes the decoder's plain build, which carries its own table.
function workerEntityDecoder(): Plugin {
  const plain = fileURLToPath(new URL("./node_modules/decode-named-character-reference/index.js", import.meta.url));
  return {
    name: "worker-entity-decoder",
    enforce: "pre",
    resolveId: (source) => (source === "decode-named-character-reference" ? plain : null),
  };
}

// The build output is compiled into the executable; ONDREL_UI_OUT_DIR lets the native build keep its own copy.
export default defineConfig({
  plugins: [react(), startFormTextsPlugin(), releaseStampPlugin(), inlineEntryStylesPlugin()],
  base: "/",
  worker: { plugins: () => [workerEntityDecoder()] },
  build: {
    outDir: process.env.ONDREL_UI_OUT_DIR ?? "dist",
    emptyOutDir: true,
    // No inline scripts: the security policy admits scripts by origin and hash only.
    modulePreload: { polyfill: false },
    sourcemap: false,
    target: "es2022",
    // The page is served from the executable's memory, never downloaded: a chunk's size costs only its parse,
    // and the two largest (the views after the sign-in form, and the Markdown editor) are each loaded once, on
    // demand. The limit sits above those two (about 545 kB each), so one that grows well past them is noticed.
    chunkSizeWarningLimit: 640,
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
