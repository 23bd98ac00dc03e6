// The editor's code, loaded in parallel with its progress. The built page
// names, in a meta element, the script files the editor's first screen needs
// beyond the page's entry, each with its size; every file is preloaded as a
// module, and the share of those bytes fetched and parsed so far is what the
// startup screen shows.

/**
 * The name of the meta element that lists the editor's code files:
 * "assets/a.js 1234 assets/b.js 5678" (written by the build, vite.config.ts).
 */
export const EDITOR_CODE_META = 'tavrin-editor-code';

export interface EditorCodeFile {
  address: string;
  bytes: number;
}

/** The files of a list written as address and size pairs; malformed pairs are left out. */
export function parseEditorCodeList(content: string): EditorCodeFile[] {
  const words = content.split(/\s+/).filter((word) => word !== '');
  const files: EditorCodeFile[] = [];
  for (let index = 0; index + 1 < words.length; index += 2) {
    const bytes = Number(words[index + 1]);
    if (Number.isSafeInteger(bytes) && bytes > 0) files.push({ address: words[index], bytes });
  }
  return files;
}

/**
 * Starts loading the editor's code files named by the page; progress gets the
 * share of their bytes loaded so far (0 to 1) each time a file arrives.
 * Without the list, or where the engine cannot preload modules, nothing
 * starts and the editor's import loads the code as it would anyway.
 */
export function preloadEditorCode(page: Document, progress: (share: number) => void): void {
  const list = page.querySelector(`meta[name="${EDITOR_CODE_META}"]`)?.getAttribute('content');
  const files = parseEditorCodeList(list ?? '');
  const total = files.reduce((sum, file) => sum + file.bytes, 0);
  if (total === 0 || !page.createElement('link').relList.supports('modulepreload')) return;
  let loaded = 0;
  for (const file of files) {
    const link = page.createElement('link');
    link.rel = 'modulepreload';
    link.crossOrigin = '';
    link.href = new URL(file.address, page.baseURI).href;
    link.addEventListener(
      'load',
      () => {
        loaded += file.bytes;
        progress(loaded / total);
      },
      { once: true },
    );
    page.head.append(link);
  }
}
