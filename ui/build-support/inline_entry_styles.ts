// The entry page carries its own style sheet in its head, so that the form the first script paints is
// laid out as soon as that script has run, without a request for the sheet before it. The page's policy
// already admits styles written in the page (the head's first-paint style is one); scripts stay out.

import type { Plugin, Rollup } from "vite";

const LINK = /<link rel="stylesheet" crossorigin href="\/(assets\/[^"]+\.css)">/g;

export function inlineEntryStylesPlugin(): Plugin {
  return {
    name: "ondrel-inline-entry-styles",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle: Rollup.OutputBundle) {
      const page = bundle["index.html"];
      if (page === undefined || page.type !== "asset") return;
      const html = String(page.source);
      page.source = html.replace(LINK, (tag, file: string) => {
        const sheet = bundle[file];
        // A sheet that could end the element early stays a file.
        if (sheet === undefined || sheet.type !== "asset" || /<\/style/i.test(String(sheet.source))) return tag;
        delete bundle[file];
        return `<style>${String(sheet.source)}</style>`;
      });
    },
  };
}
