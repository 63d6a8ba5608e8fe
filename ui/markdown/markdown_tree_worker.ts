// Builds Markdown trees away from the window's thread, one question at a time, so that a long or
// awkward text holds up only the region waiting for it.

import { markdownTree } from "./markdown_tree";

self.onmessage = (event: MessageEvent<unknown>) => {
  const data = event.data as { id?: unknown; text?: unknown } | null;
  if (typeof data?.id !== "number" || typeof data.text !== "string") return;
  try {
    self.postMessage({ id: data.id, tree: markdownTree(data.text) });
  } catch {
    self.postMessage({ id: data.id, tree: null });
  }
};
