/** One channel message. Protocol 1.0.0 sends it as a JSON object, 2.0.0 as [join_ref, ref, topic, event, payload]. */
export interface Frame {
  topic: string;
  event: string;
  payload: Record<string, unknown>;
  ref: string | null;
  join_ref?: string | null;
}

export type Vsn = '1.0.0' | '2.0.0';

export function vsnOf(value: string | null): Vsn {
  return value === '2.0.0' ? '2.0.0' : '1.0.0';
}

export function encodeFrame(f: Frame, vsn: Vsn): string {
  if (vsn === '2.0.0') return JSON.stringify([f.join_ref ?? null, f.ref, f.topic, f.event, f.payload]);
  return JSON.stringify({ topic: f.topic, event: f.event, payload: f.payload, ref: f.ref, join_ref: f.join_ref ?? null });
}

/** The frame in `text`, or null when it is not one. */
export function decodeFrame(text: string, vsn: Vsn): Frame | null {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  let f: Partial<Frame>;
  if (vsn === '2.0.0') {
    if (!Array.isArray(v) || v.length !== 5) return null;
    f = { join_ref: v[0], ref: v[1], topic: v[2], event: v[3], payload: v[4] };
  } else {
    if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
    f = v as Partial<Frame>;
  }
  if (typeof f.topic !== 'string' || typeof f.event !== 'string') return null;
  const payload = f.payload && typeof f.payload === 'object' && !Array.isArray(f.payload) ? f.payload : {};
  const ref = typeof f.ref === 'string' ? f.ref : null;
  const joinRef = typeof f.join_ref === 'string' ? f.join_ref : null;
  return { topic: f.topic, event: f.event, payload, ref, join_ref: joinRef };
}
