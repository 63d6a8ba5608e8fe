import busboy from 'busboy';

export interface FormPart {
  name: string;
  filename: string | null;
  contentType: string | null;
  data: Buffer;
}

/** Splits a multipart/form-data body into its parts, in order. */
export function parseMultipart(contentType: string, body: Buffer): Promise<FormPart[]> {
  return new Promise((resolve, reject) => {
    let bb: busboy.Busboy;
    try {
      bb = busboy({ headers: { 'content-type': contentType }, preservePath: true });
    } catch (e) {
      reject(e);
      return;
    }
    const parts: FormPart[] = [];
    bb.on('file', (name, stream, info) => {
      const chunks: Buffer[] = [];
      stream.on('data', (c: Buffer) => chunks.push(c));
      stream.on('end', () =>
        parts.push({ name, filename: info.filename ?? null, contentType: info.mimeType ?? null, data: Buffer.concat(chunks) }),
      );
    });
    bb.on('field', (name, value, info) =>
      parts.push({ name, filename: null, contentType: info.mimeType === 'text/plain' ? null : info.mimeType, data: Buffer.from(value, 'utf8') }),
    );
    bb.on('error', reject);
    bb.on('close', () => resolve(parts));
    bb.end(body);
  });
}
