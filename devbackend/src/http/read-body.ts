import type { IncomingMessage } from 'node:http';

export class BodyTooLarge extends Error {}

/**
 * Reads a whole request body, refusing more than `limit` bytes. With `bytesPerSecond` the reading
 * pauses after each piece, so a sender sees a slow but steady receiver.
 */
export function readBody(req: IncomingMessage, limit: number, bytesPerSecond: number | null = null): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (c: Buffer) => {
      size += c.length;
      if (size > limit) {
        // Stop reading; the caller answers 413 and then closes the connection.
        req.pause();
        req.removeAllListeners('data');
        reject(new BodyTooLarge(`request body exceeds ${limit} bytes`));
        return;
      }
      chunks.push(c);
      if (bytesPerSecond && bytesPerSecond > 0) {
        req.pause();
        setTimeout(() => req.resume(), (c.length / bytesPerSecond) * 1000);
      }
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}
