// The editor's sound import: one file prepared from a detached copy of the
// document, written into the project folder, and committed as one undo step
// "Import audio asset" when nothing moved in between.
import { capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { holdEditor } from '../document/editorView';
import { moveLibraryItem, setLibraryLink, uniqueLibraryLinkName } from '../document/library';
import { validateProject } from '../document/validateProject';
import { openAudioStore, type AudioStore } from './audioStore';
import { AudioImportPersistenceError, persistAudioImport, prepareAudioImport, type AudioImportFile } from './audioImport';

export const IMPORT_REFUSED = 'Save the project and finish pending edits before importing audio.';
const DIALOG_CHANGED = 'Project or import dialog changed.';

/** What the import asks of the editor around it. */
export interface AudioImportHost {
  store(): EditorStore;
  /** True while another edit, a live edit or anything else that holds the document is in progress. */
  blocked(): boolean;
  /** The import dialog's generation; a closed dialog answers undefined. */
  dialog(): number | undefined;
  /** The library folder open in the panel ('' for the root). */
  libraryFolder(): string;
  /** The folder's audio store; the project folder's own one by default. */
  audioStore?(folder: string): Pick<AudioStore, 'writeNewAudio'>;
  /** Whether the editor can store sound; by default it can wherever a project folder is open (the desktop editor or the local development back end). */
  desktop?(): boolean;
}

export async function importAudioFile(host: AudioImportHost, file: AudioImportFile & { name: string }, signal?: AbortSignal): Promise<void> {
  const store = host.store();
  const folder = store.state.folder.value;
  const desktop = host.desktop ? host.desktop() : true;
  if (!desktop || folder === null || host.blocked() || store.state.busy.value !== '') throw new Error(IMPORT_REFUSED);
  const source = capturePreparedSource(store);
  const dialog = host.dialog();
  const libraryFolder = host.libraryFolder();
  const release = holdEditor(store, 'audio import');
  try {
    const preparation = await prepareAudioImport(structuredClone(source.document), file, file.name, { signal });
    const writer = host.audioStore ? host.audioStore(folder) : openAudioStore(folder);
    const current = () => {
      if (
        host.store() !== store ||
        store.state.document.value !== source.document ||
        store.state.folder.value !== folder ||
        store.state.revision.value !== source.revision ||
        host.dialog() !== dialog ||
        host.libraryFolder() !== libraryFolder
      ) {
        throw new Error(DIALOG_CHANGED);
      }
      return store.state.document.value;
    };
    const persisted = await persistAudioImport(preparation, writer, current, signal);
    try {
      if (JSON.stringify(validateProject(store.state.document.value)) !== persisted.baseSignature) throw new Error('Project changed.');
      const next = persisted.nextProject;
      const asset = next.assets.find((item) => item.id === preparation.assetId);
      setLibraryLink(next, 'audio', preparation.assetId, uniqueLibraryLinkName(next, asset?.audio?.name ?? file.name));
      if (libraryFolder !== '') moveLibraryItem(next, 'audio', preparation.assetId, libraryFolder);
      release();
      commitPreparedEdit(store, source, next, 'Import audio asset', 'Project changed.');
    } catch (error) {
      throw error instanceof AudioImportPersistenceError ? error : new AudioImportPersistenceError(persisted.path, error);
    }
  } finally {
    release();
  }
}
