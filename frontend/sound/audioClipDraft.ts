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

/**
 * The first value of the draft a user typed out of range, as a sentence that
 * names the clip and its field (fields are shown one-based where the dialog
 * shows them so); null when every field is within its range. Fields read NaN
 * when the user left them empty or typed something that is not a number.
 */
export function audioClipDraftProblem(document: Project, draft: readonly AudioClip[]): string | null {
  const frames = new Map(document.assets.flatMap((asset) => (asset.audio ? [[asset.id, asset.audio.frames] as const] : [])));
  const wholeIn = (value: number, low: number, high: number) => Number.isSafeInteger(value) && value >= low && value <= high;
  for (const [index, clip] of draft.entries()) {
    const name = `Clip ${index + 1}`;
    const length = frames.get(clip.assetId);
    if (length === undefined) return `${name}: choose an audio asset.`;
    if (!wholeIn(clip.startFrame + 1, 1, document.duration)) return `${name}: Start frame must be a whole number from 1 to ${document.duration}.`;
    if (!wholeIn(clip.offsetSamples, 0, length)) return `${name}: Offset samples must be a whole number from 0 to ${length}.`;
    if (!(Number.isFinite(clip.gain) && Math.abs(clip.gain) <= 16)) return `${name}: Gain must be a number from -16 to 16.`;
    const room = length - clip.offsetSamples;
    for (const [label, fade] of [['Fade in samples', clip.fadeInSamples], ['Fade out samples', clip.fadeOutSamples]] as const) {
      if (fade !== undefined && !wholeIn(fade, 0, room)) return `${name}: ${label} must be a whole number from 0 to ${room}.`;
    }
  }
  return null;
}

/** Applies `draft`; answers the new baseline. Validation failures throw and leave the document as it was. */
export function applyAudioClipDraft(store: EditorStore, baseline: AudioClipBaseline, draft: readonly AudioClip[], busy: boolean): AudioClipBaseline {
  if (busy || store.state.busy.value !== '') throw new Error('Wait for the current edit to finish.');
  const document = store.state.document.value;
  if (document !== baseline.document || JSON.stringify(document) !== baseline.json) throw new Error(CLIPS_PROJECT_CHANGED);
  const problem = audioClipDraftProblem(document, draft);
  if (problem !== null) throw new Error(problem);
  const source = capturePreparedSource(store);
  const copy = cloneJson(document) as Project;
  setAudioClips(copy, cloneJson(draft) as AudioClip[]);
  commitPreparedEdit(store, source, copy, 'Edit audio clips', CLIPS_PROJECT_CHANGED);
  return audioClipBaseline(store);
}
