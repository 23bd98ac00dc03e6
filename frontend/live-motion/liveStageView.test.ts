import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { applyEdit } from '../document/editPipeline';
import { setActiveLayer, setCurrentFrame, setSelection } from '../document/editorView';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { createStageView } from '../stage/editingStage';
import { rangeShowsSampledArtwork } from '../motion/liveSampledFrames';
import { initialMotionPanelFields, runRememberedCommand } from '../timeline/motionPanelCommands';
import { selectFrames } from '../timeline/timelineState';
import { connectLiveStage, liveArtworkRefusal, liveStageState, selectionInsideLiveSpan } from './liveStageView';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** The live span of layer 1 runs from frame 2 to 12; at frame 7 its rectangle covers (50, 10)–(60, 20). */
function connected() {
  const store = createEditorStore(liveMotionProject({ still: true }));
  const view = createStageView();
  setActiveLayer(store, 'layer-2');
  const disconnect = connectLiveStage(store, view);
  return { store, view, live: liveStageState(store), disconnect };
}

describe('connectLiveStage', () => {
  it('prepares the frame inside a live span and hands the stage its painter', async () => {
    const { store, view, live, disconnect } = connected();
    expect(live.stage.value).not.toBeNull();
    expect(view.livePainter.value?.ready).toBe(false);
    setCurrentFrame(store, 7);
    expect(live.status.value).toBe('Preparing live stage…');
    await settle();
    expect([live.ready.value, live.status.value, view.livePainter.value?.ready]).toEqual([true, 'Drag tween artwork with Selection to create a key. Other sampled edits are read-only.', true]);
    const generation = live.generation.value;
    setCurrentFrame(store, 15);
    expect(live.ready.value).toBe(false);
    expect(live.generation.value).toBeGreaterThan(generation);
    disconnect();
    expect(view.livePainter.value).toBeNull();
  });

  it('refuses presses until the stage is ready, and selecting presses on foreground sampled artwork', async () => {
    const { store } = connected();
    setCurrentFrame(store, 7);
    expect(liveArtworkRefusal(store, { x: 55, y: 15 }, 4, true)).toBe('Live stage resources are not ready.');
    await settle();
    const cases: [point: { x: number; y: number }, selecting: boolean, refusal: string | undefined][] = [
      [{ x: 55, y: 15 }, true, 'This object is tweened on another layer and computed from its keys at this frame. Make a key there first with Control › Insert live tween key….'],
      [{ x: 55, y: 15 }, false, undefined],
      [{ x: 8, y: 5 }, true, undefined],
      [{ x: 200, y: 200 }, true, undefined],
    ];
    for (const [point, selecting, refusal] of cases) expect(liveArtworkRefusal(store, point, 4, selecting)).toBe(refusal);
    setCurrentFrame(store, 15);
    expect(liveArtworkRefusal(store, { x: 55, y: 15 }, 4, true)).toBeUndefined();
  });

  it('keeps the selected layer read-only while it shows sampled artwork', () => {
    const { store } = connected();
    setCurrentFrame(store, 7);
    setSelection(store, ['still']);
    expect(store.state.liveMotionView.value).toBe(false);
    setActiveLayer(store, 'layer-1');
    expect(store.state.liveMotionView.value).toBe(true);
    expect(store.state.selection.value).toEqual([]);
    applyEdit(store, 'Move', (document) => void (document.layers[1].keys[0].shapes[0].x = 40));
    expect(store.state.notice.value).toBe('This frame lies between tween keys, so its artwork is computed from them. To change it, make a key here first with Control › Insert live tween key….');
    setCurrentFrame(store, 12);
    expect(store.state.liveMotionView.value).toBe(false);
  });

  it('rebuilds the stage for a new document state and drops it without live spans', () => {
    const { store, live } = connected();
    const first = live.stage.value;
    applyEdit(store, 'Rename layer', (document) => void (document.layers[1].name = 'Still'));
    expect(live.stage.value).not.toBe(first);
    applyEdit(store, 'Remove live span', (document) => void delete document.layers[0].liveMotionSpans);
    expect(live.stage.value).toBeNull();
  });

  it('follows the active layer at the current frame, not a frame range left selected on the timeline', () => {
    const { store } = connected();
    // The cells a tween was made from stay selected on layer 1 while the user moves on.
    selectFrames(store, { layerIds: ['layer-1'], start: 2, end: 12 });
    const cases: [layer: string, frame: number, readOnly: boolean][] = [
      ['layer-2', 7, false],
      ['layer-1', 15, false],
      ['layer-1', 12, false],
      ['layer-1', 7, true],
    ];
    for (const [layer, frame, readOnly] of cases) {
      setActiveLayer(store, layer);
      setCurrentFrame(store, frame);
      expect([layer, frame, store.state.liveMotionView.value]).toEqual([layer, frame, readOnly]);
    }
    setActiveLayer(store, 'layer-2');
    setCurrentFrame(store, 7);
    applyEdit(store, 'Move', (document) => void (document.layers[1].keys[0].shapes[0].x = 40));
    expect([store.state.notice.value, store.state.document.value.layers[1].keys[0].shapes[0].x]).toEqual(['', 40]);
  });

  it('refuses a range command on the range it acts on when that range shows sampled artwork', () => {
    const { store } = connected();
    setCurrentFrame(store, 15);
    selectFrames(store, { layerIds: ['layer-1'], start: 5, end: 15 });
    const fields = { ...initialMotionPanelFields(), checkedLayers: true };
    expect(runRememberedCommand(store, 'create', fields, false)).toBe(false);
    expect(store.state.status.value).toBe('The chosen frames lie between tween keys, so their artwork is computed from them. Choose frames outside the tween, or make a key there first with Control › Insert live tween key….');
  });
});

describe('sampled frames', () => {
  const project = liveMotionProject({ still: true });
  it.each<[layerIds: string[], start: number, end: number, sampled: boolean]>([
    [['layer-1'], 3, 3, true],
    [['layer-1'], 2, 2, false],
    [['layer-1'], 12, 14, false],
    [['layer-1'], 0, 2, false],
    [['layer-1'], 11, 19, true],
    [['layer-2'], 0, 19, false],
    [['layer-2', 'layer-1'], 0, 19, true],
  ])('layers %j from frame %i to %i: sampled %s', (layerIds, start, end, sampled) => {
    expect(rangeShowsSampledArtwork(project, { layerIds, start, end })).toBe(sampled);
  });

  it('holds the active layer read-only only strictly inside its span', () => {
    expect([1, 2, 3, 11, 12].map((frame) => selectionInsideLiveSpan(project, 'layer-1', frame))).toEqual([false, false, true, true, false]);
    expect(selectionInsideLiveSpan(project, 'layer-2', 7)).toBe(false);
  });
});
