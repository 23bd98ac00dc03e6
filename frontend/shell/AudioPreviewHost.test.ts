import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setCurrentFrame } from '../document/editorView';
import { audioPreviewProps, openAudioPreview } from './AudioPreviewHost';
import { createShellState } from './shellState';

function openPreview() {
  const store = createEditorStore();
  setCurrentFrame(store, 7);
  const shell = createShellState(store);
  openAudioPreview(shell, null, false);
  return { shell, store, props: audioPreviewProps(shell) };
}

describe('the audio preview following the stage', () => {
  it('moves the stage with the heard frame and gives back the prior frame when released', () => {
    const { store, props } = openPreview();
    props.followFrame!(3);
    props.followFrame!(4);
    expect(store.state.frame.value).toBe(4);
    props.releaseFrame!();
    expect(store.state.frame.value).toBe(7);
  });

  it('keeps a frame someone else chose, and refuses frames outside the document or a changed stage', () => {
    const { shell, store, props } = openPreview();
    props.followFrame!(3);
    setCurrentFrame(store, 10);
    props.releaseFrame!();
    expect(store.state.frame.value).toBe(10);
    expect(() => props.followFrame!(store.state.document.value.duration)).toThrow('Invalid audio stage frame.');
    shell.dialog.value = null;
    expect(() => props.followFrame!(1)).toThrow('Stage changed; reopen audio preview.');
  });
});
