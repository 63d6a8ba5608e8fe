import { inflateSync } from 'node:zlib';

/**
 * The text layer of an ordinary PDF, page by page: the strings its content streams show, a line per
 * text line. Enough for documents written by office programs and by qpdf (plain or Flate streams, object
 * streams, a page tree); fonts with their own encodings give no text, which is read as "no text layer".
 */

/** No stream is inflated beyond this, so a small file cannot fill memory. */
const MAX_STREAM_BYTES = 8 * 1024 * 1024;
const MAX_TEXT_CHARS = 1_000_000;
const MAX_PAGES = 10_000;

interface PdfObject {
  dict: string;
  stream: Buffer | null;
}

export interface PdfText {
  pages: string[];
}

function inflate(data: Buffer): Buffer | null {
  try {
    return inflateSync(data, { maxOutputLength: MAX_STREAM_BYTES });
  } catch {
    return null;
  }
}

function streamData(dict: string, raw: Buffer): Buffer | null {
  const filter = /\/Filter\s*(\[\s*)?\/(\w+)/.exec(dict)?.[2];
  if (!filter) return raw;
  if (filter === 'FlateDecode' && !/\/DecodeParms/.test(dict)) return inflate(raw);
  return null;
}

/** Every numbered object of the file, those inside object streams included. */
function objectsOf(file: Buffer): Map<number, PdfObject> {
  const objects = new Map<number, PdfObject>();
  const text = file.toString('latin1');
  const header = /(\d+)\s+\d+\s+obj\b/g;
  for (let m = header.exec(text); m; m = header.exec(text)) {
    const start = m.index + m[0].length;
    const end = text.indexOf('endobj', start);
    if (end < 0) break;
    const body = text.slice(start, end);
    const at = body.search(/\bstream\r?\n/);
    let stream: Buffer | null = null;
    let dict = body;
    if (at >= 0) {
      dict = body.slice(0, at);
      const dataStart = start + at + (body[at + 6] === '\r' ? 8 : 7);
      const length = /\/Length\s+(\d+)(?!\s+\d+\s+R)/.exec(dict);
      const stop = text.lastIndexOf('endstream', end);
      const dataEnd = length && dataStart + Number(length[1]) <= stop ? dataStart + Number(length[1]) : stop;
      stream = streamData(dict, file.subarray(dataStart, Math.max(dataStart, dataEnd)));
    }
    objects.set(Number(m[1]), { dict, stream });
    header.lastIndex = end;
  }
  for (const o of [...objects.values()]) {
    if (!o.stream || !/\/Type\s*\/ObjStm\b/.test(o.dict)) continue;
    const first = Number(/\/First\s+(\d+)/.exec(o.dict)?.[1] ?? NaN);
    const count = Number(/\/N\s+(\d+)/.exec(o.dict)?.[1] ?? NaN);
    if (!Number.isFinite(first) || !Number.isFinite(count)) continue;
    const data = o.stream.toString('latin1');
    const pairs = data.slice(0, first).trim().split(/\s+/).map(Number);
    for (let i = 0; i < Math.min(count, pairs.length / 2); i++) {
      const from = first + pairs[2 * i + 1]!;
      const to = i + 1 < count && 2 * i + 3 < pairs.length ? first + pairs[2 * i + 3]! : data.length;
      if (!objects.has(pairs[2 * i]!)) objects.set(pairs[2 * i]!, { dict: data.slice(from, to), stream: null });
    }
  }
  return objects;
}

const refs = (text: string) => [...text.matchAll(/(\d+)\s+\d+\s+R/g)].map((m) => Number(m[1]));

/** The page objects in reading order, from the root page tree; by number when there is no usable tree. */
function pagesOf(objects: Map<number, PdfObject>): PdfObject[] {
  const isPage = (o: PdfObject) => /\/Type\s*\/Page(?![A-Za-z])/.test(o.dict);
  const root = [...objects.values()].find((o) => /\/Type\s*\/Pages\b/.test(o.dict) && !/\/Parent\b/.test(o.dict));
  const pages: PdfObject[] = [];
  const seen = new Set<number>();
  const walk = (node: PdfObject, depth: number) => {
    const kids = /\/Kids\s*\[([^\]]*)\]/.exec(node.dict);
    if (!kids || depth > 64) return;
    for (const n of refs(kids[1]!)) {
      const kid = objects.get(n);
      if (!kid || seen.has(n) || pages.length >= MAX_PAGES) continue;
      seen.add(n);
      if (isPage(kid)) pages.push(kid);
      else walk(kid, depth + 1);
    }
  };
  if (root) walk(root, 0);
  if (pages.length > 0) return pages;
  return [...objects.entries()].sort((a, b) => a[0] - b[0]).map(([, o]) => o).filter(isPage).slice(0, MAX_PAGES);
}

function unescapeLiteral(s: string): string {
  let out = '';
  for (let i = 0; i < s.length; i++) {
    const c = s[i]!;
    if (c !== '\\') {
      out += c;
      continue;
    }
    const n = s[++i];
    if (n === undefined) break;
    const simple: Record<string, string> = { n: '\n', r: '\r', t: '\t', b: '\b', f: '\f', '(': '(', ')': ')', '\\': '\\' };
    if (n in simple) out += simple[n];
    else if (/[0-7]/.test(n)) {
      let octal = n;
      while (octal.length < 3 && /[0-7]/.test(s[i + 1] ?? '')) octal += s[++i];
      out += String.fromCharCode(parseInt(octal, 8) & 0xff);
    } else if (n === '\r' || n === '\n') {
      if (n === '\r' && s[i + 1] === '\n') i++;
    } else out += n;
  }
  return out;
}

/** TeX's fonts put ff, fi, fl, ffi and ffl at 11–15, codes no text string holds otherwise. */
const TEX_LIGATURES: Record<string, string> = { '\x0b': 'ff', '\x0c': 'fi', '\x0d': 'fl', '\x0e': 'ffi', '\x0f': 'ffl' };

/** Ligature glyphs as the letters they join, so "speci\ufb01cation" reads and is found as "specification". */
const letters = (text: string) => text.replace(/[\ufb00-\ufb06]/g, (c) => c.normalize('NFKC')).replace(/[\x0b-\x0f]/g, (c) => TEX_LIGATURES[c]!);

function decodeBytes(bytes: string): string {
  // UTF-16BE with its byte order mark; otherwise one byte a character (WinAnsi and PDFDoc agree on ASCII).
  if (bytes.startsWith('\xfe\xff')) {
    let out = '';
    for (let i = 2; i + 1 < bytes.length; i += 2) out += String.fromCharCode((bytes.charCodeAt(i) << 8) | bytes.charCodeAt(i + 1));
    return letters(out);
  }
  return letters(bytes);
}

/** The text a content stream shows: strings of Tj, TJ, ' and ", a new line at each line move. */
export function contentText(content: string): string {
  let out = '';
  let line = '';
  const flush = () => {
    if (line.trim() !== '') out += `${line.replace(/\s+/g, ' ').trim()}\n`;
    line = '';
  };
  const operands: string[] = [];
  let i = 0;
  const n = content.length;
  while (i < n && out.length < MAX_TEXT_CHARS) {
    const c = content[i]!;
    if (c === '(') {
      let depth = 1;
      let j = i + 1;
      let s = '';
      while (j < n && depth > 0) {
        const d = content[j]!;
        if (d === '\\') {
          s += d + (content[j + 1] ?? '');
          j += 2;
          continue;
        }
        if (d === '(') depth++;
        else if (d === ')' && --depth === 0) break;
        s += d;
        j++;
      }
      operands.push(decodeBytes(unescapeLiteral(s)));
      i = j + 1;
    } else if (c === '<' && content[i + 1] !== '<') {
      const j = content.indexOf('>', i);
      const hex = content.slice(i + 1, j < 0 ? n : j).replace(/[^0-9a-fA-F]/g, '');
      let bytes = '';
      for (let k = 0; k < hex.length; k += 2) bytes += String.fromCharCode(parseInt(hex.slice(k, k + 2).padEnd(2, '0'), 16));
      operands.push(decodeBytes(bytes));
      i = j < 0 ? n : j + 1;
    } else if (c === '[' || c === ']') {
      operands.push(c);
      i++;
    } else if (/[-+.\d]/.test(c)) {
      const m = /^[-+]?(\d+\.?\d*|\.\d+)/.exec(content.slice(i, i + 32));
      operands.push(m ? m[0] : c);
      i += m ? m[0].length : 1;
    } else if (/[A-Za-z'"*]/.test(c)) {
      const m = /^[A-Za-z'"*]+/.exec(content.slice(i, i + 16))!;
      const op = m[0];
      i += op.length;
      if (op === 'Tj' || op === "'" || op === '"') {
        if (op !== 'Tj') flush();
        line += operands.at(-1) ?? '';
      } else if (op === 'TJ') {
        const open = operands.lastIndexOf('[');
        for (const part of operands.slice(open + 1)) {
          if (part === ']') continue;
          if (/^[-+]?(\d|\.\d)/.test(part)) {
            if (Number(part) < -200) line += ' ';
          } else line += part;
        }
      } else if (op === 'Td' || op === 'TD') {
        const ty = Number(operands.at(-1));
        if (ty !== 0) flush();
        else line += ' ';
      } else if (op === 'T*' || op === 'Tm' || op === 'ET' || op === 'BT') flush();
      operands.length = 0;
    } else if (c === '%') {
      const j = content.indexOf('\n', i);
      i = j < 0 ? n : j + 1;
    } else i++;
  }
  flush();
  return out;
}

/** The text of each page, or null when the bytes are no PDF. */
export function pdfText(file: Buffer): PdfText | null {
  if (!file.subarray(0, 1024).toString('latin1').includes('%PDF-')) return null;
  const objects = objectsOf(file);
  const pages = pagesOf(objects).map((page) => {
    const contents = /\/Contents\s*(\[[^\]]*\]|\d+\s+\d+\s+R)/.exec(page.dict);
    const parts = contents ? refs(contents[1]!).map((r) => objects.get(r)?.stream?.toString('latin1') ?? '') : [];
    return contentText(parts.join('\n')).trimEnd();
  });
  return { pages };
}
