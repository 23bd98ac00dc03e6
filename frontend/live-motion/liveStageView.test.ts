import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { applyEdit } from '../document/editPipeline';
import { setActiveLayer, setCurrentFrame, setSelection } from '../document/editorView';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { createStageView } from '../stage/editingStage';
import { connectLiveStage, liveArtworkRefusal, liveStageState } from './liveStageView';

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
});
