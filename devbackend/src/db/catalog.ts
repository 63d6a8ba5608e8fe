import type { Engine } from './engine.js';

/** What the REST layer may name: tables, columns, relations and procedures of the exposed schema. */
export interface Column {
  name: string;
  type: string; // format_type text, e.g. "uuid", "timestamp with time zone", "text[]"
  isArray: boolean;
}

export interface Relation {
  /** Table that holds the foreign key. */
  fromTable: string;
  fromColumns: string[];
  toTable: string;
  toColumns: string[];
  /** The referencing columns are unique in their table: at most one row points to each target. */
  fromUnique: boolean;
}

export interface Table {
  name: string;
  columns: Column[];
  columnByName: Map<string, Column>;
  primaryKey: string[];
  uniqueSets: string[][];
}

export interface ProcArg {
  name: string;
  type: string;
  isArray: boolean;
  elementType: string | null;
  isJson: boolean;
  hasDefault: boolean;
}

export interface Procedure {
  name: string;
  args: ProcArg[];
  returnsSet: boolean;
  returnsVoid: boolean;
  /** The procedure returns rows of named columns (a table or a record type). */
  returnsRows: boolean;
}

export interface Catalog {
  tables: Map<string, Table>;
  relations: Relation[];
  procedures: Map<string, Procedure>;
}

const HIDDEN_TABLES = new Set(['devbackend_migrations']);

export async function loadCatalog(engine: Engine, schema = 'public'): Promise<Catalog> {
  return engine.transaction(async (tx) => {
    const cols = await tx.query(
      `select c.relname as table_name, a.attname as name, format_type(a.atttypid, a.atttypmod) as type,
              t.typcategory = 'A' as is_array
         from pg_class c
         join pg_namespace n on n.oid = c.relnamespace
         join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
         join pg_type t on t.oid = a.atttypid
        where n.nspname = $1 and c.relkind in ('r', 'p')
        order by c.relname, a.attnum`,
      [schema],
    );
    const tables = new Map<string, Table>();
    for (const r of cols.rows) {
      const tname = String(r.table_name);
      if (HIDDEN_TABLES.has(tname)) continue;
      let t = tables.get(tname);
      if (!t) {
        t = { name: tname, columns: [], columnByName: new Map(), primaryKey: [], uniqueSets: [] };
        tables.set(tname, t);
      }
      const col: Column = { name: String(r.name), type: String(r.type), isArray: r.is_array === true };
      t.columns.push(col);
      t.columnByName.set(col.name, col);
    }

    const cons = await tx.query(
      `select con.contype as kind, c.relname as table_name, fc.relname as ref_table,
              array(select a.attname from unnest(con.conkey) with ordinality k(n, o)
                      join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.n order by k.o)::text[] as cols,
              array(select a.attname from unnest(con.confkey) with ordinality k(n, o)
                      join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.n order by k.o)::text[] as ref_cols
         from pg_constraint con
         join pg_class c on c.oid = con.conrelid
         join pg_namespace n on n.oid = c.relnamespace
         left join pg_class fc on fc.oid = con.confrelid
         left join pg_namespace fn on fn.oid = fc.relnamespace
        where n.nspname = $1 and con.contype in ('p', 'u', 'f') and (con.contype <> 'f' or fn.nspname = $1)`,
      [schema],
    );
    const fks: { from: string; fromCols: string[]; to: string; toCols: string[] }[] = [];
    for (const r of cons.rows) {
      const t = tables.get(String(r.table_name));
      if (!t) continue;
      const colsOf = (v: unknown) => toTextArray(v);
      if (r.kind === 'p') {
        t.primaryKey = colsOf(r.cols);
        t.uniqueSets.push(t.primaryKey);
      } else if (r.kind === 'u') t.uniqueSets.push(colsOf(r.cols));
      else if (tables.has(String(r.ref_table)))
        fks.push({ from: t.name, fromCols: colsOf(r.cols), to: String(r.ref_table), toCols: colsOf(r.ref_cols) });
    }
    const relations: Relation[] = fks.map((fk) => {
      const t = tables.get(fk.from)!;
      const fromUnique = t.uniqueSets.some((u) => sameSet(u, fk.fromCols));
      return { fromTable: fk.from, fromColumns: fk.fromCols, toTable: fk.to, toColumns: fk.toCols, fromUnique };
    });

    const procs = await tx.query(
      `select p.proname as name, p.proretset as returns_set, p.prorettype = 'void'::regtype as returns_void,
              rt.typtype = 'c' or p.proretset and rt.typname = 'record' as returns_rows,
              p.pronargdefaults as n_defaults,
              coalesce(p.proargnames, '{}')::text[] as arg_names,
              coalesce(p.proargmodes::text[], '{}') as arg_modes,
              array(select format_type(x.oid, null) from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]))
                      with ordinality x(oid, n) order by x.n)::text[] as arg_types,
              array(select t.typcategory = 'A' from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]))
                      with ordinality x(oid, n) join pg_type t on t.oid = x.oid order by x.n)::text[] as arg_is_array,
              array(select coalesce(format_type(nullif(t.typelem, 0), null), '')
                      from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality x(oid, n)
                      join pg_type t on t.oid = x.oid order by x.n)::text[] as arg_elem
         from pg_proc p
         join pg_namespace n on n.oid = p.pronamespace
         join pg_type rt on rt.oid = p.prorettype
        where n.nspname = $1 and p.prokind = 'f'`,
      [schema],
    );
    const procedures = new Map<string, Procedure>();
    for (const r of procs.rows) {
      const names = toTextArray(r.arg_names);
      const modes = toTextArray(r.arg_modes);
      const types = toTextArray(r.arg_types);
      const isArr = toTextArray(r.arg_is_array);
      const elems = toTextArray(r.arg_elem);
      const args: ProcArg[] = [];
      types.forEach((type, i) => {
        const mode = modes[i] ?? 'i';
        if (mode !== 'i' && mode !== 'b') return;
        const isArray = isArr[i] === 'true';
        args.push({
          name: names[i] ?? '',
          type,
          isArray,
          elementType: isArray ? elems[i] || null : null,
          isJson: type === 'json' || type === 'jsonb',
          hasDefault: false,
        });
      });
      const nDefaults = Number(r.n_defaults);
      for (let i = args.length - nDefaults; i < args.length; i++) if (i >= 0) args[i].hasDefault = true;
      const name = String(r.name);
      if (procedures.has(name)) continue; // overloads are not exposed
      procedures.set(name, {
        name,
        args,
        returnsSet: r.returns_set === true,
        returnsVoid: r.returns_void === true,
        returnsRows: r.returns_rows === true,
      });
    }
    return { tables, relations, procedures };
  });
}

/** Engines hand text arrays back either parsed or as the "{a,b}" literal. */
function toTextArray(v: unknown): string[] {
  if (Array.isArray(v)) return v.map(String);
  if (typeof v === 'string') {
    const inner = v.replace(/^\{|\}$/g, '');
    if (inner === '') return [];
    return inner.split(',').map((s) => s.replace(/^"|"$/g, ''));
  }
  return [];
}

function sameSet(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((x) => b.includes(x));
}

/** Double-quotes an identifier that came from the catalog. */
export function ident(name: string): string {
  return '"' + name.replace(/"/g, '""') + '"';
}
