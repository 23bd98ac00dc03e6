// Reading a DevTools CPU profile for the benchmarks that print one.

/**
 * The functions with the most self time in a DevTools CPU profile, with
 * their share; with `inclusive`, the time spent in them and what they called.
 */
export function topFunctions(profile, count = 15, inclusive = false) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const nameOf = ({ callFrame }) => `${callFrame.functionName || '(anonymous)'} ${callFrame.url.split('/').pop() || '(native)'}:${callFrame.lineNumber + 1}`;
  const time = new Map();
  for (const id of profile.samples) {
    const names = new Set();
    for (let at = id; at !== undefined; at = inclusive ? parent.get(at) : undefined) names.add(nameOf(byId.get(at)));
    for (const name of names) time.set(name, (time.get(name) ?? 0) + 1);
  }
  const total = profile.samples.length;
  return [...time.entries()].sort((a, b) => b[1] - a[1]).slice(0, count).map(([name, n]) => `${((100 * n) / total).toFixed(1).padStart(5)} %  ${name}`);
}
