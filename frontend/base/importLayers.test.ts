// Front-end imports run one way: each folder may import its own layer and the
// layers below it, never one above. The host bridge folder is usable by every
// layer and itself imports only the shared basics.
import { readdirSync, readFileSync, statSync } from 'node:fs';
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

function layerOf(folder: string): number | undefined {
  const index = LAYERS.findIndex((layer) => layer.includes(folder));
  return index < 0 ? undefined : index;
}

/** Every module a source file names: static and dynamic imports, re-exports, mocks and worker URLs. */
function importedSpecifiers(file: string, source: string): string[] {
  const found: string[] = [];
  const visit = (node: ts.Node): void => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      found.push(node.moduleSpecifier.text);
    } else if ((ts.isCallExpression(node) || ts.isNewExpression(node)) && node.arguments?.length && ts.isStringLiteralLike(node.arguments[0])) {
      const callee = node.expression.getText();
      if (callee === 'import' || callee === 'URL' || callee === 'vi.mock' || callee === 'vi.doMock') found.push(node.arguments[0].text);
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

function frontendSources(dir = frontendRoot): Map<string, string> {
  const out = new Map<string, string>();
  for (const name of readdirSync(dir)) {
    if (name === 'node_modules' || name === 'dist' || name === 'public') continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) for (const [file, source] of frontendSources(path)) out.set(file, source);
    else if (/\.tsx?$/.test(name)) out.set(relative(frontendRoot, path).split(sep).join('/'), readFileSync(path, 'utf8'));
  }
  return out;
}

describe('front-end import direction', () => {
  it('holds for every front-end source and test file', () => {
    const sources = frontendSources();
    expect(sources.size).toBeGreaterThan(100);
    expect(layeringFaults(sources)).toEqual([]);
  }, 60_000);

  it.each([
    ['the stage importing the shell', 'stage/a.ts', "import { b } from '../shell/b';", false],
    ['the document importing motion by re-export', 'document/a.ts', "export { b } from '../motion/b';", false],
    ['the base importing the document lazily', 'base/a.ts', "const b = await import('../document/b');", false],
    ['a test mocking a higher layer', 'geometry/a.test.ts', "vi.mock('../stage/b', () => ({}));", false],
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
});
