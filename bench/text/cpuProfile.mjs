// Chromium CPU profiles of work run in a page, summed by function: the share
// of sampled time each function spent itself ("self") and with what it
// called ("total"), for the benchmarks' before and after notes.
/** Runs `work()` under the DevTools protocol profiler and answers the profile. */
export async function cpuProfile(page, work, interval = 100) {
  const session = await page.context().newCDPSession(page);
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval });
  await session.send('Profiler.start');
  try {
    await work();
  } finally {
    var { profile } = await session.send('Profiler.stop');
    await session.detach();
  }
  return profile;
}

/** The `count` functions with the most self time, each with its self and total share of the sampled time (idle excluded). */
export function topFunctions(profile, count = 12) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const hits = new Map();
  for (const sample of profile.samples) hits.set(sample, (hits.get(sample) ?? 0) + 1);
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const name = (node) => {
    const { functionName, url, lineNumber } = node.callFrame;
    return `${functionName || '(anonymous)'} ${url ? `${url.split('/').pop()}:${lineNumber + 1}` : ''}`.trim();
  };
  const self = new Map();
  const total = new Map();
  let busy = 0;
  for (const [id, count] of hits) {
    const node = byId.get(id);
    if (node.callFrame.functionName === '(idle)' || node.callFrame.functionName === '(program)') continue;
    busy += count;
    self.set(name(node), (self.get(name(node)) ?? 0) + count);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const key = name(byId.get(at));
      if (seen.has(key)) continue;
      seen.add(key);
      total.set(key, (total.get(key) ?? 0) + count);
    }
  }
  return [...self.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([fn, count]) => ({ function: fn, self: count / busy, total: (total.get(fn) ?? 0) / busy }));
}

/** Prints a profile's top functions as percentage lines. */
export function printTop(title, profile, count = 12) {
  console.log(title);
  for (const row of topFunctions(profile, count)) {
    console.log(`  ${(100 * row.self).toFixed(1).padStart(5)} % self  ${(100 * row.total).toFixed(1).padStart(5)} % total  ${row.function}`);
  }
}
