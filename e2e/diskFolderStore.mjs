// A project folder store over the local disk, shaped like the editor's own:
// tests and benchmarks save fixture documents with the editor's folder
// writer through it.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

/** The store of the project folder `folder`: new files are written once, committed files replaced. */
export function diskFolderStore(folder) {
  const at = (path) => join(folder, path);
  return {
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
}
