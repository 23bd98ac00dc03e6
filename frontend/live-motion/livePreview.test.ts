import { describe, expect, it } from 'vitest';
import { createEditorStore } from '../document/editorStore';
import { applyEdit } from '../document/editPipeline';
import { setActiveLayer, setCurrentFrame } from '../document/editorView';
import { minimalProject } from '../document/fixtures/fixtures';
import { liveMotionProject } from '../motion/fixtures/liveTrack';
import { testLiveHost } from './fixtures/liveHost';
import { renderLivePose, previewLiveTimeline } from './livePreview';

function opened() {
  const store = createEditorStore(liveMotionProject({ still: true }));
  setActiveLayer(store, 'layer-2');
  setCurrentFrame(store, 4);
  const host = testLiveHost(store.state.document.value, store);
  return { store, host, record: previewLiveTimeline(host) };
}

describe('previewLiveTimeline', () => {
  it('opens on a snapshot at the current frame in the "livePreview" mode', () => {
    const { store, host, record } = opened();
    expect(host.mode()).toBe('livePreview');
    expect(record?.at).toBe(4);
    expect(record?.snapshot).toEqual(store.state.document.value);
    expect(record?.snapshot).not.toBe(store.state.document.value);
    record?.validate();
  });

  it('is refused without live spans, while another command runs or while the editor is held', () => {
    const plain = testLiveHost(minimalProject());
    expect(previewLiveTimeline(plain)).toBeNull();
    const { host } = opened();
    expect(previewLiveTimeline(host)).toBeNull();
    const held = testLiveHost(liveMotionProject());
    held.busy.value = true;
    expect(previewLiveTimeline(held)).toBeNull();
    expect(held.mode()).toBeNull();
  });

  it('closes when the frame, the layer or the document moves, showing why', () => {
    const cases: [change: (context: ReturnType<typeof opened>) => void][] = [
      [({ store }) => setCurrentFrame(store, 5)],
      [({ store }) => setActiveLayer(store, 'layer-1')],
      [({ store }) => applyEdit(store, 'Rename layer', (document) => void (document.layers[1].name = 'Other'))],
    ];
    for (const [change] of cases) {
      const context = opened();
      change(context);
      expect(context.host.mode()).toBeNull();
      expect(context.store.state.notice.value).toBe('Error: Live preview source or editor context changed. Reopen the preview.');
      expect(() => context.record?.validate()).toThrow('Live preview source or editor context changed. Reopen the preview.');
    }
  });

  it('stops a render whose check fails before anything is drawn', async () => {
    const { record } = opened();
    const controller = new AbortController();
    const request = { snapshot: record!.snapshot, frame: 6, rememberedChildren: false, signal: controller.signal };
    await expect(renderLivePose({ ...request, check: () => { throw new Error('Live preview choices changed. Render again.'); } })).rejects.toThrow('Live preview choices changed. Render again.');
    controller.abort(new Error('Live preview closed.'));
    await expect(renderLivePose({ ...request, check: () => controller.signal.throwIfAborted() })).rejects.toThrow('Live preview closed.');
  });
});
