// The Library's import of image files: each SVG becomes a static symbol and
// each PNG, JPEG or WebP a bitmap asset, filed in the library's current
// folder under a unique link name, as one checked undo step.
import { applyValidatedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { holdEditor } from '../document/editorView';
import { moveLibraryItem, setLibraryLink, uniqueLibraryLinkName } from '../document/library';
import type { Asset, Project, SymbolDefinition } from '../document/records';
import { importBitmapFile } from './bitmapImport';
import { importSvgFile, isSvgFile } from './svgImport';

export const LIBRARY_IMPORT_BLOCKED = 'Finish the current edit before importing into the Library.';
export const LIBRARY_CHANGED = 'Library changed before image import completed.';
export const AUDIO_IMPORT_NEEDS_FOLDER = 'Audio import requires a saved project in the desktop editor or local development browser.';

/** The file types "Import images…" offers. */
export const IMAGE_IMPORT_ACCEPT = 'image/png,image/jpeg,image/webp,image/svg+xml,.svg,.svgz';

export type ImportedItem = { kind: 'symbol'; symbol: SymbolDefinition } | { kind: 'bitmap'; asset: Asset };

export function isAudioFile(file: Pick<File, 'name' | 'type'>): boolean {
  return file.type.startsWith('audio/') || /\.(wav|wave|mp3|ogg|oga|opus|flac|m4a|aac|aif|aiff)$/i.test(file.name);
}

/** Reads one file as an SVG symbol or a bitmap asset. */
export async function importImageFile(file: File): Promise<ImportedItem> {
  if (isSvgFile(file)) return { kind: 'symbol', symbol: await importSvgFile(file) };
  return { kind: 'bitmap', asset: await importBitmapFile(file) };
}

/** Adds the items to the document's library, in place; the folder is the library's current one (empty for the root). */
export function addLibraryItems(document: Project, items: readonly ImportedItem[], folderId: string): void {
  for (const item of items) {
    const [kind, id, name] =
      item.kind === 'symbol' ? (['symbol', item.symbol.id, item.symbol.name] as const) : (['bitmap', item.asset.id, item.asset.bitmap!.name] as const);
    if (item.kind === 'symbol') document.symbols = [...(document.symbols ?? []), item.symbol];
    else document.assets.push(item.asset);
    setLibraryLink(document, kind, id, uniqueLibraryLinkName(document, name));
    if (folderId !== '') moveLibraryItem(document, kind, id, folderId);
  }
}

/** The undo label of an import: one bitmap, or anything else. */
export function libraryImportLabel(items: readonly ImportedItem[]): string {
  return items.length === 1 && items[0].kind === 'bitmap' ? 'Add bitmap asset' : 'Import library images';
}

export interface LibraryImportEnvironment {
  /** An edit blocks the library (a gesture, a rename, a dialog…). */
  blocked: boolean;
  /** The library's current folder, empty for the root. */
  folderId: string;
  /** Opens the sound import with one audio file chosen, where the editor has it. */
  importAudio?: (file: File) => void;
}

/** "Import images…" and files dropped on the Library. Answers whether the library changed. */
export async function importLibraryFiles(store: EditorStore, files: readonly File[], environment: LibraryImportEnvironment): Promise<boolean> {
  if (files.length === 0) return false;
  if (files.length === 1 && isAudioFile(files[0])) {
    if (store.state.folder.value === null || !environment.importAudio || environment.blocked || store.state.busy.value !== '') throw new Error(AUDIO_IMPORT_NEEDS_FOLDER);
    environment.importAudio(files[0]);
    return false;
  }
  if (environment.blocked || store.state.busy.value !== '' || store.state.gesture.value) throw new Error(LIBRARY_IMPORT_BLOCKED);
  const before = store.state.document.value;
  const revision = store.state.revision.value;
  const release = holdEditor(store, 'Importing images');
  let items: ImportedItem[];
  try {
    items = [];
    for (const file of files) items.push(await importImageFile(file));
  } finally {
    release();
  }
  if (store.state.document.value !== before || store.state.revision.value !== revision) throw new Error(LIBRARY_CHANGED);
  return applyValidatedEdit(store, libraryImportLabel(items), (document) => addLibraryItems(document, items, environment.folderId)) !== undefined;
}
