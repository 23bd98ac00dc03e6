// Lists the module-level WeakMaps and WeakSets of a checkout's front-end
// product code (tests and test support left out; see frontendTree.mjs): a
// top-level `const`/`let` whose initialiser is `new WeakMap`/`new WeakSet`
// (or whose declared type is one), and static class fields made so. Each row
// gives the key type as written (type argument, declared type or, failing
// both, "?"), so that the tables keyed by the store, the editor, a tab or the
// window can be told apart from caches keyed by plain values.
//   node bench/shape/weakMaps.mjs [--tree DIR]
import { readFrontend, treeArgument, ts } from './frontendTree.mjs';

function weakKind(initializer, type, sourceFile) {
  if (initializer && ts.isNewExpression(initializer) && ts.isIdentifier(initializer.expression) && /^Weak(Map|Set)$/.test(initializer.expression.text)) {
    return { kind: initializer.expression.text, key: initializer.typeArguments?.[0]?.getText(sourceFile) ?? type?.typeArguments?.[0]?.getText(sourceFile) ?? '?' };
  }
  if (type && ts.isTypeReferenceNode(type) && /^Weak(Map|Set)$/.test(type.typeName.getText(sourceFile))) {
    return { kind: type.typeName.getText(sourceFile), key: type.typeArguments?.[0]?.getText(sourceFile) ?? '?' };
  }
  return undefined;
}

const tree = treeArgument();
const { parsed, kind } = readFrontend(tree);
const rows = [];
for (const [file, sourceFile] of parsed) {
  if (kind.get(file) !== 'product') continue;
  const line = (node) => sourceFile.getLineAndCharacterOfPosition(node.getStart(sourceFile)).line + 1;
  for (const statement of sourceFile.statements) {
    if (ts.isVariableStatement(statement)) {
      for (const declaration of statement.declarationList.declarations) {
        const found = weakKind(declaration.initializer, declaration.type, sourceFile);
        if (found) rows.push({ ...found, file, line: line(declaration), name: declaration.name.getText(sourceFile) });
      }
    } else if (ts.isClassDeclaration(statement)) {
      for (const member of statement.members) {
        if (!ts.isPropertyDeclaration(member) || !member.modifiers?.some((m) => m.kind === ts.SyntaxKind.StaticKeyword)) continue;
        const found = weakKind(member.initializer, member.type, sourceFile);
        if (found) rows.push({ ...found, file, line: line(member), name: `${statement.name?.text}.${member.name.getText(sourceFile)}` });
      }
    }
  }
}
rows.sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : a.line - b.line));
const count = (k) => rows.filter((row) => row.kind === k).length;
console.log(`${tree}/frontend product code: ${count('WeakMap')} module-level WeakMaps, ${count('WeakSet')} WeakSets`);
for (const row of rows) console.log(`${row.kind.padEnd(7)} key ${row.key.padEnd(28)} ${row.file}:${row.line} ${row.name}`);
