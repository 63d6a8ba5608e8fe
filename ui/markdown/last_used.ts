/**
 * Values kept by a text key, the least recently used given up first: at most `limit` of them and at
 * most `maxChars` of text among them, as each value's `chars` counts it; the latest is always kept.
 */
export class LastUsed<V> {
  private readonly values = new Map<string, { chars: number; value: V }>();
  private chars = 0;
  constructor(
    private readonly limit: number,
    private readonly maxChars: number,
  ) {}

  /** The value kept under `key`, else the one `make` gives, kept from now on. */
  use(key: string, chars: number, make: () => V): V {
    let kept = this.values.get(key);
    if (kept !== undefined) {
      this.values.delete(key);
    } else {
      kept = { chars, value: make() };
      this.chars += chars;
    }
    this.values.set(key, kept);
    while (this.values.size > 1 && (this.values.size > this.limit || this.chars > this.maxChars)) {
      const [oldest, value] = this.values.entries().next().value!;
      this.values.delete(oldest);
      this.chars -= value.chars;
    }
    return kept.value;
  }
}
