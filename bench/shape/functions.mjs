// Counts the long functions of a checkout's front-end product code (tests and
// test support left out; see frontendTree.mjs) over the TypeScript syntax
// tree: function declarations and expressions, arrow functions, methods,
// accessors and constructors (components are functions too). A function's
// length is the lines from its first token (its comment left out) to its
// last; a nested function counts on its own and inside its outer one.
// Prints the counts over 200 and over 300 lines and the functions over 200.
//   node bench/shape/functions.mjs [--tree DIR] [--over N]
import { readFrontend, treeArgument, ts } from './frontendTree.mjs';

const FUNCTION_KINDS = new Set([
  ts.SyntaxKind.FunctionDeclaration,
  ts.SyntaxKind.FunctionExpression,
  ts.SyntaxKind.ArrowFunction,
  ts.SyntaxKind.MethodDeclaration,
  ts.SyntaxKind.GetAccessor,
  ts.SyntaxKind.SetAccessor,
  ts.SyntaxKind.Constructor,
]);

function nameText(name, sourceFile) {
  return name ? name.getText(sourceFile) : undefined;
}

/** A readable name: its own, the binding or property it is assigned to, or the call it is handed to. */
function functionName(node, sourceFile) {
  const own = nameText(node.name, sourceFile);
  const owner = ts.isClassLike(node.parent) ? `${nameText(node.parent.name, sourceFile) ?? '<class>'}.` : '';
  if (node.kind === ts.SyntaxKind.Constructor) return `${owner}constructor`;
  if (own) return `${owner}${own}`;
  const parent = node.parent;
  if (ts.isVariableDeclaration(parent) || ts.isPropertyAssignment(parent) || ts.isPropertyDeclaration(parent)) return nameText(parent.name, sourceFile);
  if (ts.isCallExpression(parent)) return `<callback of ${parent.expression.getText(sourceFile).slice(0, 40)}>`;
  if (ts.isExportAssignment(parent)) return '<default export>';
  return '<anonymous>';
}

const tree = treeArgument();
const overAt = process.argv.indexOf('--over');
const listOver = overAt >= 0 ? Number(process.argv[overAt + 1]) : 200;
const { parsed, kind } = readFrontend(tree);
const long = [];
for (const [file, sourceFile] of parsed) {
  if (kind.get(file) !== 'product') continue;
  const visit = (node, outer) => {
    let inside = outer;
    if (FUNCTION_KINDS.has(node.kind)) {
      const first = sourceFile.getLineAndCharacterOfPosition(node.getStart(sourceFile)).line;
      const last = sourceFile.getLineAndCharacterOfPosition(node.getEnd()).line;
      const name = functionName(node, sourceFile);
      inside = outer ? `${outer} > ${name}` : name;
      if (last - first + 1 > listOver) long.push({ file, line: first + 1, lines: last - first + 1, name: inside });
    }
    ts.forEachChild(node, (child) => visit(child, inside));
  };
  visit(sourceFile, undefined);
}
long.sort((a, b) => b.lines - a.lines);
console.log(`${tree}/frontend product code: ${long.filter((f) => f.lines > 300).length} functions over 300 lines, ${long.filter((f) => f.lines > 200).length} over 200 lines`);
for (const f of long) console.log(`${String(f.lines).padStart(5)}  ${f.file}:${f.line}  ${f.name}`);
