// What the build costs and where `.ci/run` spends its time, from the files they leave:
//
//   node bench/build_cost.mjs [BUILD_DIR] [CI_LOG]
//
// From BUILD_DIR/.ninja_log (default build/): the steps of the build, the CPU-minutes they took (the sum of
// each step's time, which no scheduling on any number of cores can beat) and the ten most expensive. A step
// built more than once counts with its last run; a step the build no longer has (a source removed since, its
// line still in the log) does not count. From CI_LOG, the output of `.ci/run` saved to a file: its
// phases as `.ci/run` and scripts/run-tests mark them ("[ci] phase NAME: N s").
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';

const [buildDir = 'build', ciLog] = process.argv.slice(2);

const lines = readFileSync(path.join(buildDir, '.ninja_log'), 'utf8').split('\n');
if (!lines[0]?.startsWith('# ninja log v')) throw new Error(`${buildDir}/.ninja_log is not a ninja log`);
// start end mtime output hash. A step built again has a later line for each of its outputs; the outputs of
// one command share its line's times and hash.
const lastByOutput = new Map();
for (const line of lines.slice(1)) {
  const [start, end, , output, hash] = line.split('\t');
  if (hash === undefined) continue;
  lastByOutput.set(output, { key: `${start} ${end} ${hash}`, output, ms: Number(end) - Number(start) });
}
// The outputs the build has now, as ninja lists them ("OUTPUT: RULE").
const current = new Set(
  execFileSync('ninja', ['-C', buildDir, '-t', 'targets', 'all'], { encoding: 'utf8', maxBuffer: 64 << 20 })
    .split('\n')
    .map((line) => line.slice(0, line.lastIndexOf(': ')))
    .filter((output) => output !== ''),
);
for (const output of lastByOutput.keys()) if (!current.has(output)) lastByOutput.delete(output);
const byCommand = new Map();
for (const step of lastByOutput.values()) if (!byCommand.has(step.key)) byCommand.set(step.key, step);
const steps = [...byCommand.values()];
const total = steps.reduce((sum, s) => sum + s.ms, 0);
console.log(`load average now: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
console.log(`build: ${steps.length} steps, ${(total / 60000).toFixed(1)} CPU-minutes (${buildDir}/.ninja_log)`);
const kinds = new Map();
for (const s of steps) {
  const kind = /\.o$/.test(s.output)
    ? s.output.startsWith('tests/') ? 'test sources' : s.output.startsWith('bench/') ? 'benchmark sources' : 'program sources'
    : /ui-dist/.test(s.output) ? 'the page' : 'links and the rest';
  const k = kinds.get(kind) ?? { n: 0, ms: 0 };
  kinds.set(kind, { n: k.n + 1, ms: k.ms + s.ms });
}
for (const [kind, k] of [...kinds].sort((a, b) => b[1].ms - a[1].ms)) {
  console.log(`  ${kind.padEnd(18)} ${String(k.n).padStart(4)} steps ${(k.ms / 60000).toFixed(1).padStart(6)} CPU-min`);
}
console.log('the ten most expensive steps:');
for (const s of [...steps].sort((a, b) => b.ms - a.ms).slice(0, 10)) {
  console.log(`  ${(s.ms / 1000).toFixed(1).padStart(7)} s  ${s.output}`);
}

if (ciLog) {
  console.log(`phases of .ci/run (${ciLog}):`);
  let sum = 0;
  for (const m of readFileSync(ciLog, 'utf8').matchAll(/^\[ci\] phase (.+): (\d+) s$/gm)) {
    console.log(`  ${m[1].padEnd(30)} ${m[2].padStart(6)} s`);
    if (!m[1].includes(' / ')) sum += Number(m[2]);
  }
  console.log(`  ${'total'.padEnd(30)} ${String(sum).padStart(6)} s`);
}
