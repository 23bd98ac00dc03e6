// Applying the clip editor's draft: the document's sound clips replaced by
// the draft as one undo step "Edit audio clips", only while the document is
// the one the editor opened with.
import { cloneJson } from '../base/plainData';
import { setAudioClips } from '../document/audioClipEdits';
import { capturePreparedSource, commitPreparedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import type { AudioClip, Project } from '../document/records';

export const CLIPS_PROJECT_CHANGED = 'Project changed. Close and reopen the audio clip editor.';

export interface AudioClipBaseline {
  document: Project;
  json: string;
}

/** What the clip editor remembers when it opens or applies: the document and its text. */
export function audioClipBaseline(store: EditorStore): AudioClipBaseline {
  const document = store.state.document.value;
  return { document, json: JSON.stringify(document) };
}

/** Applies `draft`; answers the new baseline. Validation failures throw and leave the document as it was. */
export function applyAudioClipDraft(store: EditorStore, baseline: AudioClipBaseline, draft: readonly AudioClip[], busy: boolean): AudioClipBaseline {
  if (busy || store.state.busy.value !== '') throw new Error('Wait for the current edit to finish.');
  const document = store.state.document.value;
  if (document !== baseline.document || JSON.stringify(document) !== baseline.json) throw new Error(CLIPS_PROJECT_CHANGED);
  const source = capturePreparedSource(store);
  const copy = cloneJson(document) as Project;
  setAudioClips(copy, cloneJson(draft) as AudioClip[]);
  commitPreparedEdit(store, source, copy, 'Edit audio clips', CLIPS_PROJECT_CHANGED);
  return audioClipBaseline(store);
}
