import { describe, expect, it } from 'vitest';
import { applyEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { createProject } from '../document/project';
import { applyAudioClipDraft, audioClipBaseline, audioClipDraftProblem } from './audioClipDraft';

function store() {
  const project = createProject('Sound');
  project.assets.push({ id: 'kick', path: 'assets/audio/kick.wav', audio: { name: 'kick', format: 'pcm16-wav', sampleRate: 8000, channels: 1, frames: 800 } });
  return createEditorStore(project);
}
const clip = { id: 'c1', assetId: 'kick', startFrame: 2, offsetSamples: 0, gain: 1 };

describe('applying the sound clip draft', () => {
  it('replaces the clips as one undo step and takes a new baseline; an empty draft removes the field', () => {
    const editor = store();
    let baseline = audioClipBaseline(editor);
    baseline = applyAudioClipDraft(editor, baseline, [clip], false);
    expect(editor.state.document.value.audioClips).toEqual([clip]);
    expect(editor.state.history.value.undoLabel).toBe('Edit audio clips');
    applyAudioClipDraft(editor, baseline, [], false);
    expect('audioClips' in editor.state.document.value).toBe(false);
  });

  it.each<[string, (editor: ReturnType<typeof store>) => void, boolean, string]>([
    ['another edit ran since opening', (editor) => applyEdit(editor, 'Rename', (document) => void (document.name = 'Other')), false, 'Project changed. Close and reopen the audio clip editor.'],
    ['an edit is busy', () => undefined, true, 'Wait for the current edit to finish.'],
  ])('refuses when %s', (_case, change, busy, message) => {
    const editor = store();
    const baseline = audioClipBaseline(editor);
    change(editor);
    const before = editor.state.document.value;
    expect(() => applyAudioClipDraft(editor, baseline, [clip], busy)).toThrow(message);
    expect(editor.state.document.value).toBe(before);
  });

  it('leaves the document unchanged when the draft is invalid', () => {
    const editor = store();
    const before = editor.state.document.value;
    expect(() => applyAudioClipDraft(editor, audioClipBaseline(editor), [{ ...clip, assetId: 'missing' }], false)).toThrow();
    expect(() => applyAudioClipDraft(editor, audioClipBaseline(editor), [{ ...clip, fadeInSamples: 801 }], false)).toThrow();
    expect(editor.state.document.value).toBe(before);
  });

  it.each<[string, Partial<typeof clip> & { fadeInSamples?: number; fadeOutSamples?: number }, string | null]>([
    ['a decimal gain', { gain: 0.5 }, null],
    ['a gain above the range', { gain: 50 }, 'Clip 2: Gain must be a number from -16 to 16.'],
    ['an empty gain field', { gain: Number.NaN }, 'Clip 2: Gain must be a number from -16 to 16.'],
    ['a start frame past the end', { startFrame: 24 }, 'Clip 2: Start frame must be a whole number from 1 to 24.'],
    ['a fractional offset', { offsetSamples: 1.5 }, 'Clip 2: Offset samples must be a whole number from 0 to 800.'],
    ['a fade longer than the sound after the offset', { offsetSamples: 700, fadeOutSamples: 101 }, 'Clip 2: Fade out samples must be a whole number from 0 to 100.'],
  ])('names %s in the dialog\'s words', (_case, patch, problem) => {
    const editor = store();
    const document = { ...editor.state.document.value, duration: 24 };
    expect(audioClipDraftProblem(document, [clip, { ...clip, id: 'c2', ...patch }])).toBe(problem);
  });

  it('refuses an out-of-range value with its sentence and keeps the document', () => {
    const editor = store();
    const before = editor.state.document.value;
    expect(() => applyAudioClipDraft(editor, audioClipBaseline(editor), [{ ...clip, gain: 50 }], false)).toThrow('Clip 1: Gain must be a number from -16 to 16.');
    expect(editor.state.document.value).toBe(before);
  });
});
