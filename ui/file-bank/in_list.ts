// The value of an `in` filter of the backend's REST interface. Every item is quoted and escaped here:
// the client library quotes only items with a comma or a parenthesis and escapes nothing, so a file
// name with a double quote could otherwise end its item early and add values of its own to the list.

function quoted(value: string): string {
  return `"${value.replace(/[\\"]/g, (char) => `\\${char}`)}"`;
}

export function inListFilter(values: readonly string[]): string {
  return `(${values.map(quoted).join(",")})`;
}

export function inBatches<T>(items: readonly T[], size: number): T[][] {
  const batches: T[][] = [];
  for (let start = 0; start < items.length; start += size) batches.push(items.slice(start, start + size));
  return batches;
}
