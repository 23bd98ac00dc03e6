// Front-end imports run one way: each folder may import its own layer and the
// layers below it, never one above. The host bridge folder is usable by every
// layer and itself imports only the shared basics. Within a layer the folders
// import one another without a cycle, and no two source files import each other,
// directly or around a ring, type-only imports included.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const frontendRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');

const HOST = 'host';
const LAYERS: readonly (readonly string[])[] = [
  ['base'],
  ['document'],
  ['geometry', 'motion', 'presentation'],
  ['stage'],
  ['tools', 'selection', 'timeline', 'live-motion', 'symbols', 'text', 'sound', 'scripting', 'export'],
  ['shell'],
];

/** Front-end folders that hold no source modules: installed packages, the build output and static files. */
const NOT_SOURCE_FOLDERS: readonly string[] = ['node_modules', 'dist', 'public'];

function layerOf(folder: string): number | undefined {
  const index = LAYERS.findIndex((layer) => layer.includes(folder));
  return index < 0 ? undefined : index;
}

/**
 * Every module a source file names: static and dynamic imports, re-exports,
 * import types (`typeof import('./a')`), mocks, actual-module reads and worker URLs.
 */
function importedSpecifiers(file: string, source: string): string[] {
  const found: string[] = [];
  const visit = (node: ts.Node): void => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      found.push(node.moduleSpecifier.text);
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument) && ts.isStringLiteral(node.argument.literal)) {
      found.push(node.argument.literal.text);
    } else if ((ts.isCallExpression(node) || ts.isNewExpression(node)) && node.arguments?.length && ts.isStringLiteralLike(node.arguments[0])) {
      const callee = node.expression.getText();
      if (['import', 'URL', 'vi.mock', 'vi.doMock', 'vi.importActual'].includes(callee)) found.push(node.arguments[0].text);
    }
    ts.forEachChild(node, visit);
  };
  visit(ts.createSourceFile(file, source, ts.ScriptTarget.Latest, true));
  return found;
}

/** Sentences naming each import that runs against the direction; `files` maps paths relative to the front end to sources. */
function layeringFaults(files: ReadonlyMap<string, string>): string[] {
  const faults: string[] = [];
  for (const [file, source] of files) {
    const parts = file.split('/');
    if (parts.length < 2) continue;
    const from = parts[0];
    if (from !== HOST && layerOf(from) === undefined) {
      faults.push(`${file}: the folder "${from}" has no place in the layers`);
      continue;
    }
    for (const specifier of importedSpecifiers(file, source)) {
      if (!specifier.startsWith('.')) continue;
      const target = join(dirname(file), specifier).split(sep).join('/');
      if (/\.(?!tsx?$)[a-z0-9]+$/i.test(target)) continue; // pictures, styles, pages
      const to = target.split('/')[0];
      if (to === from) continue;
      const wrong =
        to === HOST
          ? false
          : from === HOST
            ? to !== 'base'
            : layerOf(to) === undefined || layerOf(to)! > layerOf(from)!;
      if (wrong) faults.push(`${file} imports ${target} against the layer direction`);
    }
  }
  return faults;
}

/** The front-end file a relative specifier names, if it is one of `files`. */
function resolvedModule(target: string, files: ReadonlyMap<string, string>): string | undefined {
  for (const candidate of [target, `${target}.ts`, `${target}.tsx`, `${target}/index.ts`, `${target}/index.tsx`]) {
    if (files.has(candidate)) return candidate;
  }
  return undefined;
}

/** Every file each source file imports by a relative path. */
function fileImports(files: ReadonlyMap<string, string>): Map<string, Set<string>> {
  const graph = new Map<string, Set<string>>();
  for (const [file, source] of files) {
    const targets = new Set<string>();
    for (const specifier of importedSpecifiers(file, source)) {
      if (!specifier.startsWith('.')) continue;
      const target = resolvedModule(join(dirname(file), specifier).split(sep).join('/'), files);
      if (target !== undefined && target !== file) targets.add(target);
    }
    graph.set(file, targets);
  }
  return graph;
}

/** The strongly connected components of more than one node (Tarjan), each sorted, in a stable order. */
function cycles(graph: ReadonlyMap<string, ReadonlySet<string>>): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const found: string[][] = [];
  let next = 0;
  const connect = (node: string): void => {
    index.set(node, next);
    low.set(node, next);
    next += 1;
    stack.push(node);
    onStack.add(node);
    for (const target of graph.get(node) ?? []) {
      if (!index.has(target)) {
        connect(target);
        low.set(node, Math.min(low.get(node)!, low.get(target)!));
      } else if (onStack.has(target)) {
        low.set(node, Math.min(low.get(node)!, index.get(target)!));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const component: string[] = [];
    let member: string;
    do {
      member = stack.pop()!;
      onStack.delete(member);
      component.push(member);
    } while (member !== node);
    if (component.length > 1) found.push(component.sort());
  };
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) connect(node);
  return found.sort((a, b) => (a[0] < b[0] ? -1 : 1));
}

/** Sentences naming each ring of files that import one another; `graph` is what `fileImports` answers. */
function fileCycleFaults(graph: ReadonlyMap<string, ReadonlySet<string>>): string[] {
  return cycles(graph).map((ring) => `the files ${ring.join(', ')} import one another in a cycle`);
}

/**
 * Sentences naming each ring of folders whose modules import one another (the
 * host bridge and the basics it leans on excepted). Tests are left out: a test
 * may compose peer folders the way the shell does, and nothing imports a test.
 */
function folderCycleFaults(fileGraph: ReadonlyMap<string, ReadonlySet<string>>): string[] {
  const graph = new Map<string, Set<string>>();
  for (const [file, targets] of fileGraph) {
    const from = file.split('/')[0];
    if (from === HOST || !file.includes('/') || /\.test\.tsx?$/.test(file)) continue;
    const folders = graph.get(from) ?? new Set<string>();
    graph.set(from, folders);
    for (const target of targets) {
      const to = target.split('/')[0];
      if (to !== from && to !== HOST && target.includes('/')) folders.add(to);
    }
  }
  return cycles(graph).map((ring) => `the folders ${ring.join(', ')} import one another in a cycle`);
}

function frontendSources(dir = frontendRoot): Map<string, string> {
  const out = new Map<string, string>();
  for (const name of readdirSync(dir)) {
    if (NOT_SOURCE_FOLDERS.includes(name)) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) for (const [file, source] of frontendSources(path)) out.set(file, source);
    else if (/\.tsx?$/.test(name)) out.set(relative(frontendRoot, path).split(sep).join('/'), readFileSync(path, 'utf8'));
  }
  return out;
}

let everySource: Map<string, string> | undefined;
let everyImport: Map<string, Set<string>> | undefined;
/** Every front-end source and test file, and the files each imports, read once for the checks below. */
const allSources = (): Map<string, string> => (everySource ??= frontendSources());
const allImports = (): Map<string, Set<string>> => (everyImport ??= fileImports(allSources()));

describe('front-end import direction', () => {
  it('holds for every front-end source and test file', () => {
    const sources = allSources();
    expect(sources.size).toBeGreaterThan(100);
    expect(layeringFaults(sources)).toEqual([]);
  }, 60_000);

  it('has no file that imports itself around a ring', () => {
    expect(fileCycleFaults(allImports())).toEqual([]);
  }, 60_000);

  it('has no folder that imports itself around a ring', () => {
    expect(folderCycleFaults(allImports())).toEqual([]);
  }, 60_000);

  it('names only folders that exist', () => {
    expect(LAYERS.flat().filter((folder) => !existsSync(join(frontendRoot, folder)))).toEqual([]);
  });

  it('places every front-end folder in the layers', () => {
    const folders = readdirSync(frontendRoot, { withFileTypes: true })
      .filter((entry) => entry.isDirectory() && !entry.name.startsWith('.') && !NOT_SOURCE_FOLDERS.includes(entry.name))
      .map((entry) => entry.name);
    expect(folders.filter((folder) => folder !== HOST && layerOf(folder) === undefined)).toEqual([]);
  });

  it.each([
    ['the stage importing the shell', 'stage/a.ts', "import { b } from '../shell/b';", false],
    ['the document importing motion by re-export', 'document/a.ts', "export { b } from '../motion/b';", false],
    ['the base importing the document lazily', 'base/a.ts', "const b = await import('../document/b');", false],
    ['a test mocking a higher layer', 'geometry/a.test.ts', "vi.mock('../stage/b', () => ({}));", false],
    ['the document naming a stage type by an import type', 'document/a.ts', "type B = typeof import('../stage/b');", false],
    ['a test reading a higher layer\'s actual module', 'geometry/a.test.ts', "const b = await vi.importActual('../stage/b');", false],
    ['the host bridge importing the document', 'host/a.ts', "import type { B } from '../document/b';", false],
    ['an unplaced folder', 'misc/a.ts', "import { b } from '../base/b';", false],
    ['the shell importing every layer and the host', 'shell/a.ts', "import '../stage/b';\nimport '../host/c';\nimport '../base/d';\nimport '../text/e';", true],
    ['peers in one layer', 'presentation/a.ts', "import { b } from '../geometry/b';", true],
    ['the host bridge importing the base', 'host/a.ts', "import { b } from '../base/b';", true],
    ['the base importing the host bridge', 'base/a.ts', "import { b } from '../host/b';", true],
    ['the shell importing a picture', 'shell/a.ts', "import logo from '../public/images/logo.svg';", true],
  ])('judges %s', (_name, file, source, allowed) => {
    expect(layeringFaults(new Map([[file, source]]))).toHaveLength(allowed ? 0 : 1);
  });

  it.each([
    ['two files importing each other', { 'motion/a.ts': "import { b } from './b';", 'motion/b.ts': "import { a } from './a';" }, ['the files motion/a.ts, motion/b.ts import one another in a cycle']],
    ['a ring through a type-only import', { 'geometry/a.ts': "import type { B } from './b';", 'geometry/b.ts': "import { c } from './c';", 'geometry/c.ts': "export { a } from './a';" }, ['the files geometry/a.ts, geometry/b.ts, geometry/c.ts import one another in a cycle']],
    ['a ring closed by a lazy import across folders', { 'tools/a.ts': "import { b } from '../selection/b';", 'selection/b.tsx': "const a = await import('../tools/a');" }, ['the files selection/b.tsx, tools/a.ts import one another in a cycle']],
    ['a chain without a ring', { 'stage/a.ts': "import { b } from './b';", 'stage/b.ts': "import { c } from '../base/c';", 'base/c.ts': '' }, []],
    ['a ring through an import type', { 'shell/a.ts': "let b: typeof import('./b').b;", 'shell/b.ts': "import { a } from './a';" }, ['the files shell/a.ts, shell/b.ts import one another in a cycle']],
    ['a file importing its own folder index', { 'shell/index.ts': "export { a } from './a';", 'shell/a.ts': "import { b } from '.';" }, ['the files shell/a.ts, shell/index.ts import one another in a cycle']],
  ])('finds the file cycle of %s', (_name, files, faults) => {
    expect(fileCycleFaults(fileImports(new Map(Object.entries(files))))).toEqual(faults);
  });

  it.each([
    ['two peers importing each other through different files', { 'motion/a.ts': "import { b } from '../presentation/b';", 'presentation/c.ts': "import { d } from '../motion/d';", 'presentation/b.ts': '', 'motion/d.ts': '' }, ['the folders motion, presentation import one another in a cycle']],
    ['a ring of four editing folders', { 'tools/a.ts': "import '../selection/a';", 'selection/a.ts': "import '../timeline/a';", 'timeline/a.ts': "import '../symbols/a';", 'symbols/a.ts': "import '../tools/b';", 'tools/b.ts': '' }, ['the folders selection, symbols, timeline, tools import one another in a cycle']],
    ['peers importing one way', { 'motion/a.ts': "import { b } from '../geometry/b';", 'geometry/b.ts': "import { c } from '../document/c';", 'document/c.ts': '' }, []],
    ['a test composing two peers that import one way', { 'timeline/a.ts': '', 'timeline/a.test.ts': "import '../symbols/b';", 'symbols/b.ts': "import '../timeline/a';" }, []],
    ['the basics and the host bridge leaning on each other', { 'base/a.ts': "import { b } from '../host/b';", 'host/b.ts': "import { c } from '../base/c';", 'base/c.ts': '' }, []],
  ])('finds the folder cycle of %s', (_name, files, faults) => {
    expect(folderCycleFaults(fileImports(new Map(Object.entries(files))))).toEqual(faults);
  });
});
