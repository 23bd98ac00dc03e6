// A saved project folder whose one merge layer holds the first pieces of the
// generated brush strokes, normalised once as the editor keeps them: the
// document the show-first benchmarks open in the editor.
import { join } from 'node:path';
import { loadFrontendModules } from '../../e2e/browser/frontendModules.mjs';
import { diskFolderStore } from '../../e2e/diskFolderStore.mjs';

/** Writes the folder `<root>/<name>.tvn` with a merge layer of `pieces` strokes; answers its path. */
export async function writeMergeFolder(root, name, pieces) {
  const [{ saveProjectFolder }, { mergeDocument }] = await loadFrontendModules('document/projectFolder.ts', '../bench/tools/drawingBench.ts');
  const folder = join(root, `${name}.tvn`);
  const store = diskFolderStore(folder);
  const document = mergeDocument(pieces);
  document.name = name;
  await saveProjectFolder(store, document, null, false);
  return { folder, pieces: document.layers[0].keys[0].shapes.length };
}
