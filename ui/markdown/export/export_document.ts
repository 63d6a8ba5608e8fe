// The self-contained HTML document that the export window prints: no script, no network, images only
// from inline data.

import { markdownToExportHtmlOffThread, type OffThreadOptions } from "./export_html_off_thread";
import { markdownToExportHtml } from "./markdown_to_html";
import { PREPARED_BY_STYLES, preparedByHtml, type PreparedByData } from "./prepared_by";

export const EXPORT_SECURITY_POLICY =
  "default-src 'none'; img-src data: blob:; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none';";

export const EXPORT_DOCUMENT_STYLES = `*, *::before, *::after { box-sizing: border-box; }
html { font-size: 16px; }
body { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif; font-size: 1rem; line-height: 1.7; color: #111; background: #fff; padding: 2rem 2.5rem; max-width: 900px; margin: 0 auto; }
h1, h2, h3, h4, h5, h6 { font-weight: 700; line-height: 1.25; margin: 1.5em 0 0.5em; }
h1:first-child, h2:first-child, h3:first-child { margin-top: 0; }
h1 { font-size: 2rem; } h2 { font-size: 1.5rem; } h3 { font-size: 1.25rem; } h4 { font-size: 1.1rem; } h5 { font-size: 1rem; } h6 { font-size: 1rem; }
p, ul, ol { margin: 0 0 0.875rem; }
ul, ol { padding-left: 1.5rem; }
li + li { margin-top: 0.25rem; }
blockquote { border-left: 4px solid #ccc; padding-left: 1rem; color: #555; font-style: italic; margin: 0 0 0.875rem; }
code { font-family: "SFMono-Regular", Consolas, "Liberation Mono", Menlo, monospace; font-size: 0.875em; background: #f5f5f5; border-radius: 3px; padding: 0.15em 0.4em; }
pre { background: #f5f5f5; border-radius: 5px; padding: 1rem; overflow-x: auto; margin: 0 0 0.875rem; }
pre code { background: none; padding: 0; font-size: 0.875rem; }
table { border-collapse: collapse; width: 100%; margin: 0 0 0.875rem; }
th, td { border: 1px solid #ddd; padding: 0.5rem 0.75rem; text-align: left; }
th { background: #f5f5f5; font-weight: 600; }
a { color: #0070f3; text-decoration: underline; }
img { max-width: 100%; height: auto; border-radius: 4px; }
hr { border: none; border-top: 1px solid #e0e0e0; margin: 1.5rem 0; }
.md-plain { white-space: pre-wrap; overflow-wrap: anywhere; }
@media print { body { padding: 0; } a { color: inherit; } }`;

export interface ExportDocumentOptions {
  /** With it, the document opens with the "Prepared By" block under this heading. */
  preparedBy?: { data: PreparedByData; heading: string };
}

export function buildExportDocument(markdown: string, options: ExportDocumentOptions = {}): string {
  return exportDocumentAround(markdownToExportHtml(markdown), options);
}

/** The same document, its Markdown turned into HTML away from the window's thread where the page can. */
export async function buildExportDocumentOffThread(
  markdown: string,
  options: ExportDocumentOptions = {},
  offThread: OffThreadOptions = {},
): Promise<string> {
  return exportDocumentAround(await markdownToExportHtmlOffThread(markdown, offThread), options);
}

function exportDocumentAround(body: string, options: ExportDocumentOptions): string {
  const header = options.preparedBy ? preparedByHtml(options.preparedBy.data, options.preparedBy.heading) : undefined;
  const styles = header === undefined ? EXPORT_DOCUMENT_STYLES : `${EXPORT_DOCUMENT_STYLES}\n${PREPARED_BY_STYLES}`;
  return (
    `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8" />` +
    `<meta name="viewport" content="width=device-width, initial-scale=1" />` +
    `<meta http-equiv="Content-Security-Policy" content="${EXPORT_SECURITY_POLICY}" />` +
    `<style>${styles}</style></head><body>${header ?? ""}${body}</body></html>`
  );
}
