// The crash-report client's tests: a bridge that records what the client hands to the native side, and
// the items of the envelopes it sent.

import { ENVELOPE_COMMAND, createCrashReportBridge } from "../core/telemetry/crash_report_bridge";

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export function recordingBridge(fail = false) {
  const calls: Call[] = [];
  const bridge = createCrashReportBridge(async (cmd, args) => {
    calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) as Record<string, unknown> });
    if (fail) throw { Serialization: "crash-report envelope is malformed" };
    return null;
  });
  return { calls, bridge };
}

/** The items of a serialised envelope: [item header, payload] pairs. */
function envelopeItems(text: string): Array<[Record<string, unknown>, Record<string, unknown>]> {
  const lines = text.split("\n").filter((line) => line !== "");
  const items: Array<[Record<string, unknown>, Record<string, unknown>]> = [];
  for (let i = 1; i + 1 < lines.length; i += 2) items.push([JSON.parse(lines[i] as string), JSON.parse(lines[i + 1] as string)]);
  return items;
}

export function sentPayloads(calls: Call[], type: string): Array<Record<string, unknown>> {
  return calls
    .filter((c) => c.cmd === ENVELOPE_COMMAND)
    .flatMap((c) => envelopeItems(c.args["envelope"] as string))
    .filter(([header]) => header["type"] === type)
    .map(([, payload]) => payload);
}
