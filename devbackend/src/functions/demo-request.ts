/**
 * How the demo model reads a person's request: which job it asks for, which of the conversation's
 * files it names, which pages, what to search for. Plain word rules, so the same words always give
 * the same reading.
 */

export type Intent = 'email' | 'appointment' | 'pdf_edit' | 'organize' | 'files' | 'chat';

export type PdfEditKind = 'merge' | 'split' | 'rotate' | 'delete';

const EMAIL = /\b(e-?mails?|mail (?:to|for)|write (?:to|a (?:note|letter|message))|draft (?:a )?(?:note|letter|message)|send (?:a )?(?:note|message))\b/i;
const APPOINTMENT = /\b(appointments?|meetings?|calendar|schedule (?:a|an|the)|book (?:a|an)|set up a call|call with)\b/i;
const PDF_EDIT = /\b(merge|combine|join|split|separate|rotate|turn|upside[- ]down|(?:remove|delete|drop|take out|cut) (?:the )?(?:\w+ )?(?:pages?|blank))\b/i;
const ORGANIZE = /\b(organi[sz]e|organi[sz]ing|rename|renaming|tidy|clean up|sort (?:out|them|the|my|these|into)|file them|naming)\b/i;
const FILES =
  /\b(files?|documents?|docs?|pdfs?|folders?|forms?|w-?2s?|1099s?|1098s?|invoices?|receipts?|statements?|read|summari[sz]e|search|find|mentions?|contains?|what(?:'s| is) in|show me|list)\b|文件|檔案|documentos?|archivos?/i;

export function intentOf(said: string): Intent {
  if (said.trim() === '') return 'chat';
  if (EMAIL.test(said)) return 'email';
  if (APPOINTMENT.test(said)) return 'appointment';
  if (PDF_EDIT.test(said)) return 'pdf_edit';
  if (ORGANIZE.test(said)) return 'organize';
  if (FILES.test(said)) return 'files';
  return 'chat';
}

export function pdfEditKindOf(said: string): PdfEditKind {
  if (/\b(merge|combine|join)\b/i.test(said)) return 'merge';
  if (/\b(split|separate)\b/i.test(said)) return 'split';
  if (/\b(rotate|turn|upside[- ]down)\b/i.test(said)) return 'rotate';
  return 'delete';
}

/** Words of a file name that can identify it; generic words and short ones do not. */
const GENERIC = new Set(['pdf', 'csv', 'txt', 'the', 'and', 'for', 'file', 'scan', 'copy', 'final', 'doc', 'document', 'page', 'pages']);

function words(text: string): string[] {
  return text.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter((w) => w !== '');
}

function stemOf(name: string): string {
  return name.replace(/\.[^.]*$/, '');
}

export interface Named {
  name: string;
}

/**
 * The files the request names, in the order it names them: by full name, else by stem, else by the
 * words of their names (the best-scoring files, when the best score is unambiguous enough).
 */
export function filesNamed<T extends Named>(said: string, files: readonly T[]): T[] {
  const lower = said.toLowerCase();
  const at = (needle: string) => lower.indexOf(needle.toLowerCase());
  const byPosition = (pick: (f: T) => number) =>
    files
      .map((f) => ({ f, i: pick(f) }))
      .filter((e) => e.i >= 0)
      .sort((a, b) => a.i - b.i || a.f.name.localeCompare(b.f.name))
      .map((e) => e.f);
  const full = byPosition((f) => at(f.name));
  if (full.length > 0) return full;
  const stems = byPosition((f) => (stemOf(f.name).length >= 3 ? at(stemOf(f.name)) : -1));
  if (stems.length > 0) return stems;

  const said_words = words(said);
  const scored = files.map((f) => {
    const own = [...new Set(words(stemOf(f.name)).filter((w) => w.length >= 3 && !GENERIC.has(w)))];
    const hits = own.filter((w) => said_words.includes(w));
    return { f, score: hits.length, first: Math.min(...hits.map((w) => said_words.indexOf(w))) };
  });
  const best = Math.max(0, ...scored.map((s) => s.score));
  if (best === 0) return [];
  const top = scored.filter((s) => s.score === best);
  if (best < 2 && top.length > 1) return [];
  return top.sort((a, b) => a.first - b.first || a.f.name.localeCompare(b.f.name)).map((s) => s.f);
}

/** "page 3", "pages 2-4", "pages 1, 3 and 5", "first page", "last page", against a page count. */
export function pagesNamed(said: string, pageCount: number): number[] {
  const pages: number[] = [];
  const add = (n: number) => {
    if (!pages.includes(n)) pages.push(n);
  };
  if (/\bfirst page\b/i.test(said)) add(1);
  if (/\blast page\b/i.test(said) && pageCount > 0) add(pageCount);
  const list = /\bpages?\s+((?:\d+(?:\s*(?:-|–|to|through)\s*\d+)?(?:\s*(?:,|and|&)\s*)?)+)/gi;
  for (const m of said.matchAll(list)) {
    for (const part of m[1]!.split(/\s*(?:,|and|&)\s*/)) {
      const range = /^(\d+)\s*(?:-|–|to|through)\s*(\d+)$/.exec(part.trim());
      if (range) {
        const [a, b] = [Number(range[1]), Number(range[2])];
        for (let n = Math.min(a, b); n <= Math.max(a, b) && n - Math.min(a, b) < 10000; n++) add(n);
      } else if (/^\d+$/.test(part.trim())) add(Number(part.trim()));
    }
  }
  return pages;
}

/** The ranges a split asks for: "after page 2", "pages 1-2 and 3-5"; none means one file per page. */
export function splitRanges(said: string, pageCount: number): [number, number][] | null {
  const after = /\bafter page\s+(\d+)/i.exec(said);
  if (after) {
    const cut = Number(after[1]);
    return [
      [1, cut],
      [cut + 1, pageCount],
    ];
  }
  const ranges = [...said.matchAll(/(\d+)\s*(?:-|–|to|through)\s*(\d+)/g)].map((m) => [Number(m[1]), Number(m[2])] as [number, number]);
  return ranges.length > 0 ? ranges : null;
}

export function rotationOf(said: string): number {
  if (/\b(upside[- ]down|180)\b/i.test(said)) return 180;
  if (/\b(counter[- ]?clockwise|anti[- ]?clockwise|left|270)\b/i.test(said)) return 270;
  return 90;
}

/** What to search the files' text for: a quoted phrase, else the words after "mention", "about", … */
export function searchTermOf(said: string): string | null {
  const quoted = /["“'‘]([^"”'’]{2,80})["”'’]/.exec(said);
  if (quoted) return quoted[1]!.trim();
  const m = /\b(?:mentions?|mentioning|contains?|containing|with the word|search(?: the files)? for|find|look for)\s+(.{2,80}?)\s*[?.!]*$/i.exec(said.trim());
  if (!m) return null;
  const term = m[1]!.replace(/^(?:the|a|an|any|all)\s+/i, '').replace(/\s+(?:in (?:them|my files|the files|these)|please)$/i, '').trim();
  if (/^(?:files?|documents?|anything|something|it|them)$/i.test(term)) return null;
  return term.length >= 2 ? term : null;
}

/** Whether the request asks to sort files into folders rather than to rename them. */
export function asksForFolders(said: string): boolean {
  return /\b(into (?:sub)?folders|folders? (?:by|per)|move (?:them|the files)|by (?:kind|type|category))\b/i.test(said);
}
