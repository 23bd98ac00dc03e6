// Reading a DevTools CPU profile for the benchmarks that print one.

/**
 * The functions with the most self time in a DevTools CPU profile, with
 * their share; with `inclusive`, the time spent in them and what they called.
 */
export function topFunctions(profile, count = 15, inclusive = false) {
  const stackOf = sampleStacks(profile);
  const nameOf = ({ callFrame }) => `${callFrame.functionName || '(anonymous)'} ${callFrame.url.split('/').pop() || '(native)'}:${callFrame.lineNumber + 1}`;
  const time = new Map();
  for (const id of profile.samples) {
    const stack = stackOf(id);
    for (const name of new Set((inclusive ? stack : stack.slice(0, 1)).map(nameOf))) time.set(name, (time.get(name) ?? 0) + 1);
  }
  return shares(time, profile.samples.length, count);
}

/** The functions on the stacks of the samples taken inside the function `name`, by their share of those samples. */
export function topInside(profile, name, count = 15) {
  const stackOf = sampleStacks(profile);
  const label = ({ callFrame }) => `${callFrame.functionName || '(anonymous)'}:${callFrame.lineNumber + 1}`;
  const time = new Map();
  let inside = 0;
  for (const id of profile.samples) {
    const stack = stackOf(id);
    const cut = stack.findIndex((node) => node.callFrame.functionName === name);
    if (cut < 0) continue;
    inside += 1;
    for (const frame of new Set(stack.slice(0, cut + 1).map(label))) time.set(frame, (time.get(frame) ?? 0) + 1);
  }
  return [`${inside} samples of ${profile.samples.length} inside ${name}`, ...shares(time, inside, count)];
}

/** The stack of a sample's node, innermost first. */
function sampleStacks(profile) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  return (id) => {
    const stack = [];
    for (let at = id; at !== undefined; at = parent.get(at)) stack.push(byId.get(at));
    return stack;
  };
}

/** The `count` names with the most samples, each with its share of `total`. */
function shares(time, total, count) {
  return [...time.entries()].sort((a, b) => b[1] - a[1]).slice(0, count).map(([name, n]) => `${((100 * n) / total).toFixed(1).padStart(5)} %  ${name}`);
}
