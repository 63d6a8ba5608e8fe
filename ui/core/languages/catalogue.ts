// Catalogues are nested groups of message texts; lookups use the flattened form, keyed by the group path
// and the key joined with ".".

import type { en } from "../texts/en";

/** A catalogue of the same shape as the English one, with texts of its own. */
export type Translation<T> = { readonly [K in keyof T]: T[K] extends string ? string : Translation<T[K]> };

export type Catalogue = Translation<typeof en>;

type DottedKeys<T> = {
  [K in keyof T & string]: T[K] extends string ? K : `${K}.${DottedKeys<T[K]>}`;
}[keyof T & string];

export type TextKey = DottedKeys<typeof en>;

/** The group prefixes a scoped translator can be made for ("auth", "auth.error", …). */
type GroupPrefixes<T> = {
  [K in keyof T & string]: T[K] extends string ? never : K | `${K}.${GroupPrefixes<T[K]>}`;
}[keyof T & string];

export type TextGroup = GroupPrefixes<typeof en>;

/** The keys under a group, relative to it. */
export type KeyIn<G extends string> = TextKey extends infer K ? (K extends `${G}.${infer Rest}` ? Rest : never) : never;

export type FlatMessages = Readonly<Record<string, string>>;

interface NestedTexts {
  readonly [key: string]: string | NestedTexts;
}

export function flattenCatalogue(catalogue: NestedTexts): FlatMessages {
  const flat: Record<string, string> = {};
  const walk = (node: NestedTexts, path: string) => {
    for (const [key, value] of Object.entries(node)) {
      const dotted = path === "" ? key : `${path}.${key}`;
      if (typeof value === "string") flat[dotted] = value;
      else walk(value, dotted);
    }
  };
  walk(catalogue, "");
  return flat;
}
