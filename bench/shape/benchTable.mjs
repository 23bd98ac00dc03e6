// Tabulates the runs alternate.sh wrote: for every figure in ms or fps a
// benchmark printed (and the Chromium figures of the selection benchmark's
// JSON), the old and new values of each pair, their medians and new ÷ old,
// and the load at the start of each run.
//   node bench/shape/benchTable.mjs OUT
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const out = process.argv[2];
const runs = new Map(); // bench → tree → pair → { load, figures: Map(label → value) }

function figuresOf(text) {
  const figures = new Map();
  const json = text.match(/^\{[\s\S]*^\}/m);
  if (json) {
    const chromium = JSON.parse(json[0]).chromium ?? {};
    for (const [key, value] of Object.entries(chromium)) if (/Ms$|^fps$/.test(key)) figures.set(`Chromium ${key}`, value);
  }
  for (const line of text.split('\n')) {
    if (/^(load|start|end):|^\s|^[{}]/.test(line)) continue;
    // A figure is a number before "ms" or "fps"; targets, thresholds and percentiles are not.
    const figure = /(?<!(?:≤|over|percentile|longest) )(?<![\d.,])(\d[\d,]*(?:\.\d+)?) (ms|fps)\b/g;
    const head = line.replace(figure, '#$2').replace(/\(?95th percentile[^)]*\)|;? ?target ≤.*$|, tasks over.*$/g, '').trim();
    let index = 0;
    for (const match of line.matchAll(figure)) {
      index += 1;
      figures.set(`${head} [${index}]`, Number(match[1].replace(/,/g, '')));
    }
  }
  return figures;
}

for (const name of readdirSync(out).sort()) {
  const [, bench, tree, pair] = name.match(/^(.*)\.(old|new)\.(\d+)\.txt$/) ?? [];
  if (!bench) continue;
  const text = readFileSync(join(out, name), 'utf8');
  const load = text.match(/load average: ([\d.]+)/)?.[1] ?? '?';
  const failed = !/exit 0/.test(text);
  const byTree = runs.get(bench) ?? new Map();
  runs.set(bench, byTree);
  const byPair = byTree.get(tree) ?? new Map();
  byTree.set(tree, byPair);
  byPair.set(pair, { load, failed, figures: failed ? new Map() : figuresOf(text) });
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length === 0 ? NaN : sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
for (const [bench, byTree] of runs) {
  console.log(`\n## ${bench}`);
  for (const tree of ['old', 'new']) {
    const pairs = byTree.get(tree) ?? new Map();
    console.log(`load (1-min) ${tree}: ${[...pairs].map(([pair, run]) => `${pair}:${run.load}${run.failed ? ' failed' : ''}`).join('  ')}`);
  }
  const labels = new Set();
  for (const pairs of byTree.values()) for (const run of pairs.values()) for (const label of run.figures.keys()) labels.add(label);
  for (const label of labels) {
    const values = (tree) => [...(byTree.get(tree) ?? new Map()).values()].map((run) => run.figures.get(label)).filter((value) => value !== undefined);
    const oldValues = values('old');
    const newValues = values('new');
    const ratio = median(newValues) / median(oldValues);
    console.log(
      `${label}\n    old ${oldValues.map((v) => v.toFixed(2)).join(' ')} (median ${median(oldValues).toFixed(2)})  ` +
        `new ${newValues.map((v) => v.toFixed(2)).join(' ')} (median ${median(newValues).toFixed(2)})  new/old ${Number.isFinite(ratio) ? ratio.toFixed(2) : '–'}`,
    );
  }
}
