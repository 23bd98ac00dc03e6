// The front end of a checkout as the shape scripts read it: every TypeScript
// and TSX file under <tree>/frontend (installed packages, the build and the
// static pages left out), the relative imports of each (static, dynamic,
// re-exports, import types, mocks and worker URLs, type-only ones included),
// and each file's kind:
//   test     — a `*.test.ts(x)` file;
//   support  — a test fixture or stand-in: a file under a `fixtures/` or
//              `testing/` folder, or one that only tests reach (imported, and
//              only by tests or other such files, found by a fixed point) and
//              named as a fixture or stand-in (`…Fixture…`, `test…`,
//              `…TestEnvironment`, `inProcess…`, `scripted…`);
//   product  — every other file (the editor's modules, the pages' entries,
//              the build configuration), including modules only tests reach
//              that are not named so (`kind.testOnly` holds all files only
//              tests reach). The paths the build configuration names as
//              script entries count as its imports.
// The TypeScript parser is the one in this checkout's frontend/node_modules.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative, resolve, sep } from 'node:path';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
export const ts = require('typescript');

/** The import layers, lowest first; the host bridge folder stands outside them. */
export const LAYERS = [
  ['base'],
  ['document'],
  ['geometry', 'motion', 'presentation'],
  ['stage'],
  ['tools', 'selection', 'timeline', 'live-motion', 'symbols', 'text', 'sound', 'scripting', 'export'],
  ['shell'],
];
export const HOST = 'host';

/** The rank of a front-end file's layer (0 = base), or undefined for the host bridge and files outside the layers. */
export function layerRank(file) {
  const folder = file.split('/')[0];
  const index = LAYERS.findIndex((layer) => layer.includes(folder));
  return index < 0 ? undefined : index;
}

const NOT_SOURCE = ['node_modules', 'dist', 'public'];

function listSources(root, dir, out) {
  for (const name of readdirSync(dir)) {
    if (NOT_SOURCE.includes(name) || name.startsWith('.')) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) listSources(root, path, out);
    else if (/\.tsx?$/.test(name)) out.set(relative(root, path).split(sep).join('/'), readFileSync(path, 'utf8'));
  }
  return out;
}

/** Every module specifier a source file names. */
export function importedSpecifiers(sourceFile) {
  const found = [];
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      found.push(node.moduleSpecifier.text);
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument) && ts.isStringLiteral(node.argument.literal)) {
      found.push(node.argument.literal.text);
    } else if ((ts.isCallExpression(node) || ts.isNewExpression(node)) && node.arguments?.length && ts.isStringLiteralLike(node.arguments[0])) {
      const callee = node.expression.getText(sourceFile);
      if (['import', 'URL', 'vi.mock', 'vi.doMock', 'vi.importActual'].includes(callee)) found.push(node.arguments[0].text);
    }
    ts.forEachChild(node, visit);
  };
  visit(sourceFile);
  return found;
}

function resolvedModule(target, files) {
  for (const candidate of [target, `${target}.ts`, `${target}.tsx`, `${target}/index.ts`, `${target}/index.tsx`]) {
    if (files.has(candidate)) return candidate;
  }
  return undefined;
}

/**
 * Reads the front end of the checkout at `tree`: `{ root, files, parsed, imports, kind }`
 * with paths relative to <tree>/frontend.
 */
export function readFrontend(tree) {
  const root = resolve(tree, 'frontend');
  const files = listSources(root, root, new Map());
  const parsed = new Map();
  const imports = new Map();
  for (const [file, source] of files) {
    const sourceFile = ts.createSourceFile(file, source, ts.ScriptTarget.Latest, true, file.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
    parsed.set(file, sourceFile);
    const targets = new Set();
    // The build configuration names the pages' script entries as paths.
    const named = file.includes('/') ? [] : [...source.matchAll(/'(\.\/[\w/.-]+\.tsx?)'/g)].map((match) => match[1]);
    for (const specifier of [...importedSpecifiers(sourceFile), ...named]) {
      if (!specifier.startsWith('.')) continue;
      const target = resolvedModule(join(dirname(file), specifier.replace(/\?.*$/, '')).split(sep).join('/'), files);
      if (target !== undefined && target !== file) targets.add(target);
    }
    imports.set(file, targets);
  }
  return { root, files, parsed, imports, kind: fileKinds(files, imports) };
}

/** Names that a test fixture or stand-in goes by. */
const SUPPORT_NAME = /(^|\/)(fixtures|testing)\/|[Ff]ixture|(^|\/)test[A-Z]|TestEnvironment|(^|\/)(inProcess|scripted)[A-Z]/;

function fileKinds(files, imports) {
  const importers = new Map([...files.keys()].map((file) => [file, new Set()]));
  for (const [file, targets] of imports) for (const target of targets) importers.get(target).add(file);
  // Files that only tests reach: imported, and only by tests or other such files.
  const testOnly = new Set();
  const reachedOnlyByTests = (file) => [...importers.get(file)].every((importer) => /\.test\.tsx?$/.test(importer) || testOnly.has(importer));
  for (let changed = true; changed; ) {
    changed = false;
    for (const [file, from] of importers) {
      if (testOnly.has(file) || /\.test\.tsx?$/.test(file) || from.size === 0 || !reachedOnlyByTests(file)) continue;
      testOnly.add(file);
      changed = true;
    }
  }
  const kind = new Map();
  for (const file of files.keys()) {
    if (/\.test\.tsx?$/.test(file)) kind.set(file, 'test');
    else if (/(^|\/)(fixtures|testing)\//.test(file) || (testOnly.has(file) && SUPPORT_NAME.test(file))) kind.set(file, 'support');
    else kind.set(file, 'product');
  }
  kind.testOnly = testOnly;
  return kind;
}

/** The tree named on the command line (`--tree DIR`), or this checkout. */
export function treeArgument(argv = process.argv) {
  const at = argv.indexOf('--tree');
  return at >= 0 ? resolve(argv[at + 1]) : resolve(new URL('../..', import.meta.url).pathname);
}
