// What the report function reads of a tax document: its form, issuer, taxpayer and year, from the
// extracted metadata when it has them, else from a file name such as "1099-INT First Bank (Ana Reyes).pdf".

export interface TaxDocument {
  formName: string | null;
  issuer: string | null;
  taxpayer: string | null;
  taxYear: number | null;
}

interface Facts {
  original_filename: string | null;
  source_path: string | null;
  classification: string | null;
  metadata: { data?: Record<string, unknown> } | null;
}

const FORMS: [RegExp, (m: RegExpExecArray) => string][] = [
  [/^ssa[-_ ]?1099/i, () => 'ssa_1099'],
  [/^w[-_ ]?2(?:[-_ ]?(g))?(?![\p{L}\p{N}])/iu, (m) => (m[1] ? 'w_2_g' : 'w_2')],
  [/^1099(?:[-_ ]?(int|div|misc|nec|oid|sa|b|r|g|k|s|c|a|q))?(?![\p{L}\p{N}])/iu, (m) => (m[1] ? `1099_${m[1].toLowerCase()}` : '1099')],
  [/^1098(?:[-_ ]?(ma|e|t|c|q|f))?(?![\p{L}\p{N}])/iu, (m) => (m[1] ? `1098_${m[1].toLowerCase()}` : '1098')],
  [/^k[-_ ]?1(?![\p{L}\p{N}])/iu, () => 'k_1_1065'],
  [/^5498(?:[-_ ]?(esa|sa))?(?![\p{L}\p{N}])/iu, (m) => (m[1] ? `5498_${m[1].toLowerCase()}` : '5498')],
  [/^1095[-_ ]?(a|b|c)(?![\p{L}\p{N}])/iu, (m) => `1095_${m[1]!.toLowerCase()}`],
  [/^(940|941|944)(?![\p{L}\p{N}])/iu, (m) => m[1]!],
];

const text = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v.trim() : null);

function yearInPath(path: string | null): number | null {
  const m = /(?<![\p{N}])((?:19|20)\d{2})(?![\p{N}])/u.exec(path ?? '');
  return m ? Number(m[1]) : null;
}

export function describeTaxDocument(f: Facts): TaxDocument {
  const data = f.metadata?.data ?? {};
  const fromData = text(data.form_name);
  const stem = (f.original_filename ?? '').replace(/\.[^.]*$/, '').trim();
  const taxYearOfData = typeof data.tax_year === 'number' && Number.isFinite(data.tax_year) ? Math.trunc(data.tax_year) : null;
  const taxYear = taxYearOfData ?? yearInPath(f.source_path);
  if (f.classification === null) return { formName: null, issuer: null, taxpayer: null, taxYear };
  if (fromData) return { formName: fromData, issuer: text(data.issuer_name), taxpayer: text(data.taxpayer_name), taxYear };
  for (const [pattern, name] of FORMS) {
    const m = pattern.exec(stem);
    if (!m) continue;
    let rest = stem.slice(m[0].length);
    let taxpayer: string | null = null;
    const bracket = /\(([^()]+)\)\s*$/.exec(rest);
    if (bracket) {
      taxpayer = text(bracket[1]);
      rest = rest.slice(0, bracket.index);
    }
    const issuer = text(rest.replace(/^[\s\-_–—]+|[\s\-_–—]+$/g, '').replace(/(?<![\p{N}])(?:19|20)\d{2}(?![\p{N}])/gu, ' ').replace(/\s+/g, ' '));
    return { formName: name(m), issuer, taxpayer, taxYear };
  }
  return { formName: null, issuer: null, taxpayer: null, taxYear };
}

/** "form — issuer — (taxpayer)", the parts it has. */
/** A form key as people write it: "w_2" → "W-2", "1099_int" → "1099-INT", "k_1_1065" → "K-1 (1065)". */
export function formText(form: string): string {
  if (form === 'w_2') return 'W-2';
  if (form === 'state_w_2') return 'state W-2';
  const k1 = /^k_1_(\w+)$/.exec(form);
  if (k1) return `K-1 (${k1[1]!.replace(/_/g, '-').toUpperCase()})`;
  const numbered = /^(\d{4})(?:_(\w+))?$/.exec(form);
  if (numbered) return numbered[2] ? `${numbered[1]}-${numbered[2].toUpperCase()}` : numbered[1]!;
  return form.replace(/_/g, ' ');
}

export function documentLabel(d: Pick<TaxDocument, 'formName' | 'issuer' | 'taxpayer'>): string {
  return [d.formName ?? '', d.issuer, d.taxpayer ? `(${d.taxpayer})` : null].filter((s): s is string => !!s).join(' — ');
}

export function familyOfForm(form: string): string {
  if (/^(state_)?w_2$|^w_2_g$/.test(form)) return 'w2';
  if (/^1099_(int|div|b|oid|da|composite|consolidated)$/.test(form)) return '1099_investment';
  if (/^(1099_(r|sa|ltc|q|qa|g|rrb)|ssa_1099)$/.test(form)) return '1099_benefits';
  if (/^1099/.test(form) || form === 'state_1099' || form === '1042_s') return '1099_income';
  if (/^1098/.test(form)) return '1098';
  if (/^k_\d/.test(form)) return 'k1';
  if (/^5498/.test(form)) return '5498';
  if (/^1095/.test(form)) return '1095';
  if (/^(940|941|944|w_3)$/.test(form)) return 'employment_tax';
  return 'other';
}
