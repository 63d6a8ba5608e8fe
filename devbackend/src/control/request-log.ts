/** Requests as received, for tests that check exactly what a client sent. */
export interface RecordedRequest {
  seq: number;
  method: string;
  /** Path and query exactly as on the request line. */
  url: string;
  /** Header names and values in the order received. */
  headers: [string, string][];
  bodyBase64: string;
  bodyText: string;
  receivedAt: string;
}

export class RequestLog {
  private seq = 0;
  private readonly entries: RecordedRequest[] = [];
  constructor(private readonly max = 5000) {}

  record(method: string, url: string, rawHeaders: string[], body: Buffer): RecordedRequest {
    const headers: [string, string][] = [];
    for (let i = 0; i + 1 < rawHeaders.length; i += 2) headers.push([rawHeaders[i], rawHeaders[i + 1]]);
    const entry: RecordedRequest = {
      seq: ++this.seq,
      method,
      url,
      headers,
      bodyBase64: body.toString('base64'),
      bodyText: body.toString('utf8'),
      receivedAt: new Date().toISOString(),
    };
    this.entries.push(entry);
    if (this.entries.length > this.max) this.entries.shift();
    return entry;
  }

  list(pathPrefix?: string, afterSeq = 0): RecordedRequest[] {
    return this.entries.filter((e) => e.seq > afterSeq && (!pathPrefix || e.url.startsWith(pathPrefix)));
  }

  clear(): void {
    this.entries.length = 0;
  }
}
