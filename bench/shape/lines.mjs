// Counts the lines of the front end's TypeScript and TSX by file kind
// (product, test, test support; see frontendTree.mjs): raw lines, and lines
// of code, a line counting when some token of the syntax tree other than a
// comment or blank JSX text stands on it (a multi-line string or template
// counts every line it spans).
// The product row's files that only tests reach are counted again on a row
// of their own.
//   node bench/shape/lines.mjs [--tree DIR] [--list]
import { readFrontend, treeArgument, ts } from './frontendTree.mjs';

function codeLines(sourceFile) {
  const lines = new Set();
  const mark = (node) => {
    if (node.kind === ts.SyntaxKind.EndOfFileToken) return;
    // Doc comments hang on the syntax tree as nodes of their own.
    if (node.kind >= ts.SyntaxKind.FirstJSDocNode && node.kind <= ts.SyntaxKind.LastJSDocNode) return;
    if (node.kind === ts.SyntaxKind.JsxText && node.containsOnlyTriviaWhiteSpaces) return;
    const children = node.getChildren(sourceFile);
    if (children.length === 0) {
      const first = sourceFile.getLineAndCharacterOfPosition(node.getStart(sourceFile)).line;
      const last = sourceFile.getLineAndCharacterOfPosition(node.getEnd()).line;
      for (let line = first; line <= last; line += 1) lines.add(line);
      return;
    }
    for (const child of children) mark(child);
  };
  mark(sourceFile);
  return lines.size;
}

const tree = treeArgument();
const { files, parsed, kind } = readFrontend(tree);
const totals = {};
for (const [file, source] of files) {
  const row = (totals[kind.get(file)] ??= { files: 0, raw: 0, code: 0 });
  row.files += 1;
  row.raw += source.split('\n').length - (source.endsWith('\n') ? 1 : 0);
  row.code += codeLines(parsed.get(file));
}
console.log(`${tree}/frontend`);
const unwired = { files: 0, raw: 0, code: 0 };
for (const file of kind.testOnly) {
  if (kind.get(file) !== 'product') continue;
  unwired.files += 1;
  unwired.raw += files.get(file).split('\n').length - (files.get(file).endsWith('\n') ? 1 : 0);
  unwired.code += codeLines(parsed.get(file));
}
totals['  of the product only tests reach'] = unwired;
for (const [name, row] of Object.entries(totals)) console.log(`${name.padEnd(34)} files ${String(row.files).padStart(5)}  raw lines ${String(row.raw).padStart(7)}  code lines ${String(row.code).padStart(7)}`);
if (process.argv.includes('--list')) for (const [file, k] of [...kind].sort()) if (k === 'support' || kind.testOnly.has(file)) console.log(`${k}${kind.testOnly.has(file) ? ', only tests reach it' : ''}: ${file}`);
