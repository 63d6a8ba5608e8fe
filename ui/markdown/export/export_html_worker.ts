// Turns a note's Markdown into the export's HTML away from the window's thread, so that a long note does
// not hold the window still while it is parsed.

import { markdownToExportHtml } from "./markdown_to_html";

self.onmessage = (event: MessageEvent<unknown>) => {
  if (typeof event.data === "string") self.postMessage(markdownToExportHtml(event.data));
};
