// Embedding a font file in the open document: the file read into a font
// asset on a copy of the document and, when nothing moved during the file
// read and the face load, committed as one undo step "Embed project font".
import { cloneJson } from '../base/plainData';
import { capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { newId } from '../document/project';
import type { Project } from '../document/records';
import { importFontFile } from './projectFonts';

/** What the embedding asks of the editor around it. */
export interface FontEmbeddingHost {
  /** The open document's store. */
  store(): EditorStore;
  /** The font dialog's generation, raised each time it opens. */
  generation(): number | undefined;
  /** True unless the font dialog is the open dialog and no other editing operation runs. */
  blocked(): boolean;
}

export async function embedFontFile(host: FontEmbeddingHost, file: File, name: string): Promise<void> {
  if (host.blocked()) throw new Error('Finish the current edit before embedding a font.');
  const store = host.store();
  const source = capturePreparedSource(store);
  const generation = host.generation();
  const folder = store.state.folder.value;
  const manifest = store.state.manifest.value;
  const copy = cloneJson(source.document) as Project;
  const asset = await importFontFile(file, name, newId());
  copy.assets = [...copy.assets, asset];
  const changed = 'The project or font dialog changed. Open the font import again.';
  if (
    host.store() !== store ||
    host.generation() !== generation ||
    store.state.folder.value !== folder ||
    store.state.manifest.value !== manifest ||
    host.blocked()
  ) {
    throw new Error(changed);
  }
  commitPreparedEdit(store, source, copy, 'Embed project font', changed);
}
