import { ident, type Catalog, type Column, type Table } from '../db/catalog.js';
import { RestError } from './request-error.js';
import type { Filter, OrderTerm, SelectItem } from './query-syntax.js';
import type { TableQuery } from './read-request.js';

/** Collects query values; SQL text only ever holds `$n` placeholders for them. */
export class Params {
  readonly values: unknown[] = [];
  add(v: unknown): string {
    this.values.push(v);
    return `$${this.values.length}`;
  }
}

interface Embedding {
  table: Table;
  toMany: boolean;
  join: (parent: string, child: string) => string;
}

export class SqlBuilder {
  private aliasCount = 0;
  constructor(
    private readonly catalog: Catalog,
    private readonly params: Params,
    private readonly q: TableQuery,
  ) {}

  table(name: string): Table {
    const t = this.catalog.tables.get(name);
    if (!t)
      throw new RestError(404, '42P01', `relation "public.${name}" does not exist`, null, null);
    return t;
  }

  /** `select …` of the rows of `source` (a table or CTE name) shaped by the query's select list. */
  rows(
    table: Table,
    source: string,
    path = '',
    joinCondition: string | null = null,
    limitOne = false,
    applyFilters = true,
  ): string {
    const alias = `t${this.aliasCount++}`;
    const items = path === '' ? this.q.select : this.embedItems(path);
    const columns = this.selectList(table, alias, items, path);
    const where: string[] = [];
    if (joinCondition) where.push(joinCondition.replace(/\{child\}/g, alias));
    if (applyFilters) for (const f of this.q.filters.get(path) ?? []) where.push(this.filter(table, alias, f));
    for (const item of items) {
      if (item.kind === 'embed' && item.inner) {
        const child = this.embedding(table, item.relation);
        const innerPath = path === '' ? item.alias : `${path}.${item.alias}`;
        where.push(`exists (${this.existsSql(child, alias, innerPath)})`);
      }
    }
    let sql = `select ${columns} from ${source} ${alias}`;
    if (where.length) sql += ` where ${where.join(' and ')}`;
    const order = applyFilters ? this.q.order.get(path) : undefined;
    if (order) sql += ` order by ${order.map((o) => this.orderTerm(table, alias, o)).join(', ')}`;
    const limit = limitOne ? 1 : applyFilters ? this.q.limit.get(path) : undefined;
    if (limit !== undefined) sql += ` limit ${this.params.add(String(limit))}::text::bigint`;
    const offset = applyFilters ? this.q.offset.get(path) : undefined;
    if (offset !== undefined) sql += ` offset ${this.params.add(String(offset))}::text::bigint`;
    return sql;
  }

  /** Filters of the top level only, for UPDATE and DELETE. */
  whereOf(table: Table, alias: string): string {
    const parts = (this.q.filters.get('') ?? []).map((f) => this.filter(table, alias, f));
    return parts.length ? parts.join(' and ') : 'true';
  }

  column(table: Table, name: string): Column {
    const c = table.columnByName.get(name);
    if (!c)
      throw new RestError(400, '42703', `column ${table.name}.${name} does not exist`, null, null);
    return c;
  }

  private embedItems(path: string): SelectItem[] {
    let items = this.q.select;
    for (const seg of path.split('.')) {
      const e = items.find((i) => i.kind === 'embed' && i.alias === seg);
      if (!e || e.kind !== 'embed')
        throw new RestError(400, 'PGRST108', `'${seg}' is not an embedded resource in this request`);
      items = e.items;
    }
    return items;
  }

  private selectList(table: Table, alias: string, items: SelectItem[], path: string): string {
    const out: string[] = [];
    for (const item of items) {
      if (item.kind === 'star') for (const c of table.columns) out.push(`${alias}.${ident(c.name)}`);
      else if (item.kind === 'column') {
        this.column(table, item.name);
        out.push(`${alias}.${ident(item.name)} as ${ident(item.alias)}`);
      } else {
        const e = this.embedding(table, item.relation);
        const childPath = path === '' ? item.alias : `${path}.${item.alias}`;
        const inner = this.rows(e.table, `public.${ident(e.table.name)}`, childPath, e.join(alias, '{child}'), !e.toMany);
        const sub = e.toMany
          ? `coalesce((select json_agg(_e) from (${inner}) _e), '[]'::json)`
          : `(select row_to_json(_e) from (${inner}) _e)`;
        out.push(`${sub} as ${ident(item.alias)}`);
      }
    }
    // Paths of embeddings that were filtered but not selected are refused below by embedItems.
    for (const key of this.q.filters.keys()) if (key !== '') this.embedItems(key);
    return out.length ? out.join(', ') : 'null as "_"';
  }

  private existsSql(e: Embedding, parentAlias: string, path: string): string {
    const alias = `t${this.aliasCount++}`;
    const where = [e.join(parentAlias, alias)];
    for (const f of this.q.filters.get(path) ?? []) where.push(this.filter(e.table, alias, f));
    return `select 1 from public.${ident(e.table.name)} ${alias} where ${where.join(' and ')}`;
  }

  private embedding(parent: Table, name: string): Embedding {
    const child = this.catalog.tables.get(name);
    const noRelation = () =>
      new RestError(
        400,
        'PGRST200',
        `Could not find a relationship between '${parent.name}' and '${name}' in the schema cache`,
      );
    if (!child) throw noRelation();
    const pairs = (a: string[], b: string[], pa: string, pb: string) =>
      a.map((c, i) => `${pb}.${ident(c)} = ${pa}.${ident(b[i])}`).join(' and ');
    const found: Embedding[] = [];
    for (const r of this.catalog.relations) {
      if (r.fromTable === child.name && r.toTable === parent.name)
        found.push({
          table: child,
          toMany: !r.fromUnique,
          join: (p, c) => pairs(r.fromColumns, r.toColumns, p, c),
        });
      else if (r.fromTable === parent.name && r.toTable === child.name)
        found.push({ table: child, toMany: false, join: (p, c) => pairs(r.toColumns, r.fromColumns, p, c) });
    }
    if (found.length === 0) throw noRelation();
    if (found.length > 1)
      throw new RestError(
        300,
        'PGRST201',
        `Could not embed because more than one relationship was found for '${parent.name}' and '${name}'`,
      );
    return found[0];
  }

  private orderTerm(table: Table, alias: string, o: OrderTerm): string {
    this.column(table, o.column);
    let s = `${alias}.${ident(o.column)} ${o.descending ? 'desc' : 'asc'}`;
    if (o.nulls) s += ` nulls ${o.nulls}`;
    return s;
  }

  filter(table: Table, alias: string, f: Filter): string {
    if (f.kind === 'logic') {
      const joined = f.items.map((i) => this.filter(table, alias, i)).join(f.op === 'and' ? ' and ' : ' or ');
      return f.negate ? `not (${joined})` : `(${joined})`;
    }
    const col = this.column(table, f.column);
    const ref = `${alias}.${ident(col.name)}`;
    let sql: string;
    switch (f.op) {
      case 'is':
        sql = `${ref} is ${f.value as string}`;
        break;
      case 'in': {
        if (col.isArray) throw new RestError(400, 'PGRST100', `"in" does not apply to the array column ${col.name}`);
        const list = this.params.add(JSON.stringify(f.value));
        sql = `${ref} = any (array(select jsonb_array_elements_text(${list}::jsonb))::${col.type}[])`;
        break;
      }
      case 'like':
      case 'ilike':
        sql = `${ref}::text ${f.op} ${this.params.add((f.value as string).replace(/\*/g, "%"))}::text`;
        break;
      default: {
        const sym = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' }[f.op];
        sql = `${ref} ${sym} ${this.params.add(f.value)}::text::${col.type}`;
      }
    }
    return f.negate ? `not (${sql})` : sql;
  }
}
