// Lists the import cycles of a checkout's front end the way the import-layer
// test finds them: rings of files importing one another (every TypeScript
// file, tests included; type-only, dynamic and import-type imports count),
// and rings of folders whose non-test files import one another (the host
// bridge left out). A ring is a strongly connected component of more than one
// node; the file rings are also split by whether a test takes part.
//   node bench/shape/cycles.mjs [--tree DIR]
import { HOST, readFrontend, treeArgument } from './frontendTree.mjs';

/** The strongly connected components of more than one node (Tarjan), each sorted. */
function cycles(graph) {
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const found = [];
  let next = 0;
  const connect = (node) => {
    index.set(node, next);
    low.set(node, next);
    next += 1;
    stack.push(node);
    onStack.add(node);
    for (const target of graph.get(node) ?? []) {
      if (!index.has(target)) {
        connect(target);
        low.set(node, Math.min(low.get(node), low.get(target)));
      } else if (onStack.has(target)) {
        low.set(node, Math.min(low.get(node), index.get(target)));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const component = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      component.push(member);
    } while (member !== node);
    if (component.length > 1) found.push(component.sort());
  };
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) connect(node);
  return found.sort((a, b) => (a[0] < b[0] ? -1 : 1));
}

function folderGraph(imports) {
  const graph = new Map();
  for (const [file, targets] of imports) {
    const from = file.split('/')[0];
    if (from === HOST || !file.includes('/') || /\.test\.tsx?$/.test(file)) continue;
    const folders = graph.get(from) ?? new Set();
    graph.set(from, folders);
    for (const target of targets) {
      const to = target.split('/')[0];
      if (to !== from && to !== HOST && target.includes('/')) folders.add(to);
    }
  }
  return graph;
}

const tree = treeArgument();
const { imports, kind } = readFrontend(tree);
const fileRings = cycles(imports);
const folderRings = cycles(folderGraph(imports));
const withTest = fileRings.filter((ring) => ring.some((file) => kind.get(file) === 'test'));
console.log(`${tree}/frontend: ${fileRings.length} file cycles (${fileRings.reduce((n, ring) => n + ring.length, 0)} files; ${withTest.length} with a test in the ring), ${folderRings.length} folder cycles`);
for (const ring of folderRings) console.log(`folders (${ring.length}): ${ring.join(', ')}`);
for (const ring of fileRings) console.log(`files (${ring.length}): ${ring.join(', ')}`);
