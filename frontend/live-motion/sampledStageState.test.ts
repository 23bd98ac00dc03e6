import { signal } from '@preact/signals';
import { describe, expect, it, vi } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { setCurrentFrame, setSelection } from '../document/editorView';
import { sampledTracks } from './fixtures/sampledTracks';
import { createSampledStageControls, type SampledStageChange, type SampledStageHost } from './sampledStageState';

/** The sampled tracks with a live span over frames 12–16 on the square's layer. */
function withLiveSpan() {
  const project = sampledTracks();
  project.layers[0].liveMotionSpans = [{ id: 'live', start: 12, end: 16, ease: 'linear' }] as never;
  return project;
}

function setup(blocks: Partial<Record<'busy' | 'playing' | 'gesture', boolean>> = {}) {
  const store = createEditorStore(withLiveSpan());
  setCurrentFrame(store, 4);
  setSelection(store, ['a']);
  const stopPlayback = vi.fn();
  const shown = signal(false);
  const host: SampledStageHost = {
    store: () => store,
    shown,
    setShown: (on) => (shown.value = on),
    busy: () => blocks.busy === true,
    playing: () => blocks.playing === true,
    gesture: () => blocks.gesture === true,
    stopPlayback,
  };
  const stage = createSampledStageControls(host);
  const changes: SampledStageChange[] = [];
  stage.listen((change) => changes.push(change));
  return { store, stage, stopPlayback, changes };
}

describe('showing the sampled stage', () => {
  it('shows the stage, clearing the selection and cancelling the open handle session', () => {
    const { store, stage, changes } = setup();
    const cancel = vi.fn();
    stage.openHandleSession(cancel);
    expect(stage.toggleSampledMotionStage()).toBe(true);
    expect([stage.shown.value, store.state.selection.value, stage.policy.value, changes]).toEqual([true, [], 1, ['stage']]);
    expect(cancel).toHaveBeenCalledOnce();
    expect(stage.handleSessionOpen.value).toBe(false);
    expect(stage.presentation.value?.choices).toHaveLength(4);
  });

  it('refuses a frame inside a live span with a status message', () => {
    const { store, stage } = setup();
    setCurrentFrame(store, 14);
    expect(stage.toggleSampledMotionStage()).toBe(false);
    expect([stage.shown.value, store.state.status.value]).toEqual([false, 'Live stage artwork uses its own read-only presentation.']);
  });

  it.each(['busy', 'playing', 'gesture'] as const)('ignores the toggle while the editor is %s', (block) => {
    const { stage } = setup({ [block]: true });
    expect(stage.toggleSampledMotionStage()).toBe(false);
    expect(stage.shown.value).toBe(false);
  });

  it('stops playback when it returns to the authored stage', () => {
    const { stage, stopPlayback } = setup();
    stage.toggleSampledMotionStage();
    stage.setOption('multiple', true);
    expect(stage.toggleSampledMotionStage()).toBe(true);
    expect(stopPlayback).toHaveBeenCalledOnce();
    expect([stage.shown.value, stage.presentation.value, stage.options.value.multiple]).toEqual([false, null, false]);
  });

  it('turns off when a live span comes to cover the frame', () => {
    const { store, stage } = setup();
    const stop = stage.install();
    stage.toggleSampledMotionStage();
    setCurrentFrame(store, 13);
    expect(stage.shown.value).toBe(false);
    stop();
  });
});

describe('picking and options', () => {
  it('picks a unit for the presentation and shows a refused pick as the stage message', () => {
    const { stage } = setup();
    stage.toggleSampledMotionStage();
    stage.pickSampledStageUnit('pair', 'p2');
    expect(stage.pick.value).toMatchObject({ layerId: 'pair', shapeId: 'p2', stamp: stage.presentation.value!.stamp });
    stage.pickSampledStageUnit('pair', 'gone');
    expect([stage.pick.value, stage.message.value]).toEqual([null, 'Choose one sampled root artwork item on a visible, unlocked track.']);
  });

  it('forgets the pick when the frame moves', () => {
    const { store, stage } = setup();
    const stop = stage.install();
    stage.toggleSampledMotionStage();
    stage.pickSampledStageUnit('square', 'a');
    setCurrentFrame(store, 5);
    expect(stage.pick.value).toBeNull();
    stop();
  });

  it.each<['nested' | 'multiple' | 'groups', boolean]>([
    ['nested', false],
    ['multiple', true],
    ['groups', false],
  ])('changing %s bumps the policy, cancels the handle session and keeps the pick: %s', (option, keepsPick) => {
    const { stage, changes } = setup();
    stage.toggleSampledMotionStage();
    stage.pickSampledStageUnit('pair', 'p1');
    const cancel = vi.fn();
    stage.openHandleSession(cancel);
    stage.setOption(option, true);
    expect([stage.policy.value, changes.at(-1), cancel.mock.calls.length, stage.pick.value !== null]).toEqual([2, option, 1, keepsPick]);
  });

  it('opens a selection context only with "Select multiple units" and outdates it at the next option change', () => {
    const { stage } = setup();
    stage.toggleSampledMotionStage();
    expect(stage.openSampledSelectionContext()).toBeNull();
    stage.setOption('multiple', true);
    const context = stage.openSampledSelectionContext()!;
    expect(context.frame).toBe(4);
    expect(() => context.validate()).not.toThrow();
    stage.setOption('groups', true);
    expect(() => context.validate()).toThrow('The original sampled selection context changed. Select it again.');
  });
});

describe('remembered nested artwork', () => {
  it('shows nothing while the symbols are prepared, then the frame', async () => {
    const { stage } = setup();
    const stop = stage.install();
    stage.toggleSampledMotionStage();
    stage.setOption('nested', true);
    expect(stage.presentation.value).toMatchObject({ pending: true, rendered: [] });
    await vi.waitFor(() => expect(stage.presentation.value?.pending).toBe(false));
    expect(stage.presentation.value?.rendered).toHaveLength(4);
    stop();
  });

  it('drops a preparation outdated by a frame change and prepares the new frame', async () => {
    const { store, stage } = setup();
    const stop = stage.install();
    stage.toggleSampledMotionStage();
    stage.setOption('nested', true);
    const first = stage.preparation.value!.stamp;
    setCurrentFrame(store, 5);
    expect(stage.preparation.value).toMatchObject({ pending: true });
    expect(stage.preparation.value!.stamp).not.toBe(first);
    await vi.waitFor(() => expect(stage.presentation.value?.pending).toBe(false));
    expect(stage.preparation.value!.stamp.endsWith(':5:false:true')).toBe(true);
    expect(stage.presentation.value!.rendered.map((shape) => shape.x)).toEqual([50, 50, 70, 50]);
    stop();
  });
});
