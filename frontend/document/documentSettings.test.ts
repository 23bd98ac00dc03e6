import { describe, expect, it } from 'vitest';
import {
  activeCanvasResize,
  changeDocumentSetting,
  changeStageColor,
  finishCanvasResize,
  keyboardHandleTravel,
  pointerTravelToStage,
  proposeCanvasBounds,
  proposeFromHandle,
  RESIZE_HANDLES,
  resizeCursor,
  resizeHandleLabel,
  resizeHandlePosition,
  startCanvasResize,
} from './documentSettings';
import { applyEdit } from './editPipeline';
import { createEditorStore, editorWrites } from './editorStore';
import { minimalProject } from './fixtures/fixtures';

const handle = (name: string) => RESIZE_HANDLES.find((candidate) => candidate.name === name)!;

describe('changeDocumentSetting', () => {
  it.each([
    ['0', 960, 'Error: Width must be a whole number from 1 to 8,192.'],
    ['8193', 960, 'Error: Width must be a whole number from 1 to 8,192.'],
    ['wide', 960, ''],
    ['', 960, ''],
    ['640.9', 640, ''],
    ['8192', 8192, ''],
  ])('width %j leaves %i and the notice %j', (text, width, notice) => {
    const store = createEditorStore(minimalProject());
    changeDocumentSetting(store, 'width', text);
    expect([store.state.document.value.width, store.state.notice.value]).toEqual([width, notice]);
  });

  it.each([
    ['fps', '121', {}, 'Error: FPS must be a whole number from 1 to 120.'],
    ['duration', '100001', {}, 'Error: Frames must be a whole number from 1 to 100,000.'],
    ['duration', '10001', { symbolIsolation: true }, 'Error: Frames must be a whole number from 1 to 10,000.'],
  ] as const)('%s %j names the allowed range', (member, text, context, notice) => {
    const store = createEditorStore(minimalProject());
    changeDocumentSetting(store, member, text, context);
    expect(store.state.notice.value).toBe(notice);
  });

  it('records "Change fps" as one undo step', () => {
    const store = createEditorStore(minimalProject());
    changeDocumentSetting(store, 'fps', '30');
    expect([store.state.document.value.fps, store.state.undoLabel.value]).toEqual([30, 'Change fps']);
    changeDocumentSetting(store, 'fps', '121');
    expect(store.state.document.value.fps).toBe(30);
  });

  it.each([
    ['a key at frame 30', (p: ReturnType<typeof minimalProject>) => void p.layers[1].keys.push({ frame: 30, shapes: [] }), 'Error: Remove keyframes beyond the new duration first.'],
    ['a label at frame 30', (p: ReturnType<typeof minimalProject>) => void (p.frameLabels = [{ frame: 30, name: 'x' }]), 'Error: Remove frame labels beyond the new duration first.'],
    ['a comment at frame 24', (p: ReturnType<typeof minimalProject>) => void (p.frameComments = [{ frame: 24, text: 'x' }]), 'Error: Remove frame comments beyond the new duration first.'],
    ['a key exactly at the new end', (p: ReturnType<typeof minimalProject>) => void p.layers[1].keys.push({ frame: 24, shapes: [] }), 'Error: Remove keyframes beyond the new duration first.'],
    ['a frame script at frame 24', (p: ReturnType<typeof minimalProject>) => void (p.frameScripts = [{ frame: 24, source: 'stop();' }]), 'Error: Remove frame scripts beyond the new duration first.'],
    [
      'a sound clip starting at frame 30',
      (p: ReturnType<typeof minimalProject>) => {
        p.assets.push({ id: 'snd', path: 'assets/audio/a.wav', audio: { name: 'a', format: 'pcm16-wav', sampleRate: 48000, channels: 1, frames: 10 } });
        p.audioClips = [{ id: 'clip', assetId: 'snd', startFrame: 30, offsetSamples: 0, gain: 1 }];
      },
      'Error: Remove sound clips beyond the new duration first.',
    ],
  ])('setting Frames to 24 with %s is refused', (_name, mutate, notice) => {
    const project = minimalProject();
    mutate(project);
    const store = createEditorStore(project);
    changeDocumentSetting(store, 'duration', '24');
    expect(store.state.document.value.duration).toBe(48);
    expect(store.state.notice.value).toBe(notice);
  });

  it('keeps the duration when a key, label, script and clip all end just before the new end', () => {
    const project = minimalProject();
    project.layers[1].keys.push({ frame: 23, shapes: [] });
    project.frameLabels = [{ frame: 23, name: 'x' }];
    project.frameScripts = [{ frame: 23, source: 'stop();' }];
    project.assets.push({ id: 'snd', path: 'assets/audio/a.wav', audio: { name: 'a', format: 'pcm16-wav', sampleRate: 48000, channels: 1, frames: 10 } });
    project.audioClips = [{ id: 'clip', assetId: 'snd', startFrame: 23, offsetSamples: 0, gain: 1 }];
    const store = createEditorStore(project);
    changeDocumentSetting(store, 'duration', '24');
    expect([store.state.document.value.duration, store.state.notice.value]).toEqual([24, '']);
  });

  it('shortens the duration and limits the current frame', () => {
    const store = createEditorStore(minimalProject());
    editorWrites(store).frame.value = 40;
    changeDocumentSetting(store, 'duration', '24');
    expect([store.state.document.value.duration, store.state.frame.value, store.state.undoLabel.value]).toEqual([24, 23, 'Change duration']);
  });

  it('refuses to cut an opacity channel and records "Change duration" otherwise', () => {
    const project = minimalProject();
    project.layers[0].keys.pop();
    project.opacityBindings = [{ layerId: 'layer-1', shapeId: 'rect-1', start: 0, end: 9, keys: [{ frame: 0, opacity: 1 }] }];
    const store = createEditorStore(project);
    changeDocumentSetting(store, 'duration', '9');
    expect(store.state.notice.value).toBe('Error: An opacity channel extends beyond the new duration. Shorten or remove it first.');
    changeDocumentSetting(store, 'duration', '11');
    expect([store.state.document.value.duration, store.state.undoLabel.value]).toEqual([11, 'Change duration']);
  });

  it('while a symbol is edited in isolation only Frames changes, up to 10,000', () => {
    const store = createEditorStore(minimalProject());
    changeDocumentSetting(store, 'width', '100', { symbolIsolation: true });
    changeDocumentSetting(store, 'duration', '10001', { symbolIsolation: true });
    expect([store.state.document.value.width, store.state.document.value.duration]).toEqual([960, 48]);
    changeDocumentSetting(store, 'duration', '10000', { symbolIsolation: true });
    expect(store.state.document.value.duration).toBe(10_000);
  });

  it('changes the stage colour', () => {
    const store = createEditorStore(minimalProject());
    changeStageColor(store, '#102030');
    expect([store.state.document.value.background, store.state.undoLabel.value]).toEqual(['#102030', 'Change stage color']);
  });
});

describe('canvas resize', () => {
  it('dragging "left" 100 units to the left proposes a width 100 larger with left −100; accepting moves the pan', () => {
    const store = createEditorStore(minimalProject());
    expect(startCanvasResize(store, false)).toBe(true);
    const start = activeCanvasResize(store, false)!.bounds;
    const bounds = proposeFromHandle(start, handle('left'), -100, 0);
    expect(bounds).toEqual({ width: 1060, height: 540, left: -100, top: 0 });
    proposeCanvasBounds(store, bounds);
    const pan = finishCanvasResize(store, true, [2, 0, 0, 2]);
    expect(pan).toEqual({ x: -100, y: 0 });
    expect(store.state.document.value.width).toBe(1060);
    expect(store.state.document.value.layers[0].keys[0].shapes[0].x).toBe(10);
    expect(store.state.undoLabel.value).toBe('Resize canvas');
  });

  it('a drag that would shrink the width below 1 stops at 1', () => {
    expect(proposeFromHandle({ width: 50, height: 50, left: 0, top: 0 }, handle('right'), -500, 0).width).toBe(1);
    expect(proposeFromHandle({ width: 50, height: 50, left: 0, top: 0 }, handle('top left'), 100, 100)).toEqual({ width: 1, height: 1, left: 49, top: 49 });
  });

  it('any edit of the document while resizing ends the resize without change', () => {
    const store = createEditorStore(minimalProject());
    startCanvasResize(store, false);
    proposeCanvasBounds(store, { width: 10, height: 10, left: 0, top: 0 });
    applyEdit(store, 'Rename', (document) => void (document.name = 'x'));
    expect(activeCanvasResize(store, false)).toBeNull();
    expect(finishCanvasResize(store, true)).toBeUndefined();
    expect(store.state.document.value.width).toBe(960);
  });

  it('is refused while blocked or already resizing; cancel changes nothing', () => {
    const store = createEditorStore(minimalProject());
    expect(startCanvasResize(store, true)).toBe(false);
    expect(startCanvasResize(store, false)).toBe(true);
    expect(startCanvasResize(store, false)).toBe(false);
    proposeCanvasBounds(store, { width: 10, height: 10, left: 0, top: 0 });
    expect(finishCanvasResize(store, false)).toBeUndefined();
    expect(store.state.document.value.width).toBe(960);
  });

  it('places, labels and orients the handles', () => {
    const view: [number, number, number, number, number, number] = [1, 0, 0, 1, 5, 5];
    const bounds = { width: 100, height: 50, left: 0, top: 0 };
    expect(resizeHandlePosition(handle('bottom right'), bounds, view)).toEqual({ x: 105, y: 55 });
    expect(resizeHandlePosition(handle('top'), bounds, view)).toEqual({ x: 55, y: 5 });
    expect(resizeHandleLabel(handle('top left'))).toBe('Resize canvas from top left');
    expect(RESIZE_HANDLES.map((h) => resizeCursor(h, view))).toEqual([
      'nwse-resize', 'ns-resize', 'nesw-resize', 'ew-resize', 'nwse-resize', 'ns-resize', 'nesw-resize', 'ew-resize',
    ]);
    expect(resizeCursor(handle('right'), [0, 1, -1, 0, 0, 0])).toBe('ns-resize');
  });

  it('converts pointer travel and arrow keys to stage units', () => {
    expect(pointerTravelToStage({ x: 50, y: 10 }, { width: 500, height: 500 }, { width: 1000, height: 1000 }, [2, 0, 0, 2])).toEqual({ dx: 50, dy: 10 });
    expect(keyboardHandleTravel('ArrowLeft', { shift: true, alt: false, ctrl: false, meta: false })).toEqual({ dx: -10, dy: 0 });
    expect(keyboardHandleTravel('ArrowDown', { shift: false, alt: false, ctrl: false, meta: false })).toEqual({ dx: 0, dy: 1 });
    expect(keyboardHandleTravel('ArrowUp', { shift: false, alt: true, ctrl: false, meta: false })).toBeUndefined();
  });
});
