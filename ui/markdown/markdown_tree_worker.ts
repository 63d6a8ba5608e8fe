// Builds Markdown trees away from the window's thread, one question at a time, so that a long or
// awkward text holds up only the region waiting for it. Each answer goes in pieces as it is built.

import { BlockTrees } from "./markdown_tree";
import { treeMessages } from "./markdown_tree_pieces";

const trees = new BlockTrees();

self.onmessage = (event: MessageEvent<unknown>) => {
  const data = event.data as { id?: unknown; text?: unknown; held?: unknown } | null;
  if (typeof data?.id !== "number" || typeof data.text !== "string") return;
  const held = Array.isArray(data.held) ? data.held.filter((key): key is number => typeof key === "number") : [];
  try {
    for (const message of treeMessages({ id: data.id, text: data.text, held }, trees)) self.postMessage(message);
  } catch {
    self.postMessage({ id: data.id, pieces: [], done: true, failed: true });
  }
};
