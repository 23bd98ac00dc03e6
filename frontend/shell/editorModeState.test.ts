import { effect } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { liveEditingExclusion } from './editorMode';
import { createEditorModeState } from './editorModeState';

describe('the editor mode signal', () => {
  it('wakes a reader only when its own answer changes', () => {
    const mode = createEditorModeState();
    const seen: boolean[] = [];
    const stop = effect(() => void seen.push(mode.excludes(liveEditingExclusion).value));
    mode.setGesture('penPath', true);
    mode.setTimelinePlaying(true);
    mode.setSession('sampledStage', true);
    mode.setSession('liveCurves', true);
    mode.setSession('sampledStage', false);
    mode.setSession('liveCurves', false);
    stop();
    expect(seen).toEqual([false, true, false]);
  });

  it('leaves the mode as it is when a change changes nothing', () => {
    const mode = createEditorModeState();
    mode.setGesture('penPath', true);
    const before = mode.value.value;
    mode.setGesture('textEdit', false);
    mode.setBusy('clipboardTransfer', false);
    mode.setSoundPlaying(false);
    mode.setDrawing('none');
    expect(mode.value.value).toBe(before);
  });
});
