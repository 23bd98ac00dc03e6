// A saved project folder whose one merge layer holds the first pieces of the
// generated brush strokes, normalised once as the editor keeps them: the
// document the show-first benchmarks open in the editor.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { loadFrontendModules } from '../../e2e/browser/frontendModules.mjs';

/** Writes the folder `<root>/<name>.tvn` with a merge layer of `pieces` strokes; answers its path. */
export async function writeMergeFolder(root, name, pieces) {
  const [{ saveProjectFolder }, { mergeDocument }] = await loadFrontendModules('document/projectFolder.ts', '../bench/tools/drawingBench.ts');
  const folder = join(root, `${name}.tvn`);
  const at = (path) => join(folder, path);
  const store = {
    folder,
    read: async (path) => readFileSync(at(path), 'utf8'),
    exists: async (path) => existsSync(at(path)),
    writeNew: async (path, content) => {
      mkdirSync(dirname(at(path)), { recursive: true });
      writeFileSync(at(path), content, { flag: 'wx' });
      return true;
    },
    commit: async (path, content) => writeFileSync(at(path), content),
    prune: async () => undefined,
  };
  const document = mergeDocument(pieces);
  document.name = name;
  await saveProjectFolder(store, document, null, false);
  return { folder, pieces: document.layers[0].keys[0].shapes.length };
}
