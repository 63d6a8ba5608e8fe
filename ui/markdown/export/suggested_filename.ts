export const DEFAULT_EXPORT_FILENAME = "ondrel_markdown.pdf";

/** The file name offered in the save dialog: the note's heading, made safe for a file name. */
export function suggestPdfFilename(markdown: string, subDelimiter?: string | null): string {
  const firstLine = markdown.trimStart().split(/\r?\n/, 1)[0] ?? "";
  if (!firstLine.startsWith("#")) return DEFAULT_EXPORT_FILENAME;
  const stem = firstLine
    .replace(/^[#\s]+/, "")
    .trim()
    // eslint-disable-next-line no-control-regex -- control characters are replaced in the suggested name
    .replace(/[\u0000-\u001f]/g, "-")
    .replace(/[<>:"/\\|?*]/g, "-")
    .replace(/\s+/g, " ")
    .trim();
  if (stem === "") return DEFAULT_EXPORT_FILENAME;
  const blank = typeof subDelimiter === "string" && [...subDelimiter].length === 1 ? subDelimiter : "_";
  return `${stem.replaceAll(" ", blank)}.pdf`;
}
