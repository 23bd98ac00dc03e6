import { describe, expect, it } from 'vitest';
import { fakeServices, localToolSetup, openCapture } from './localScriptFixtures';
import {
  LocalScriptInspectorTool,
  prepareSymbolArtwork,
  visualTrajectory,
} from './symbolProgram';

const ticks = (frames: number[]) => frames.map((frame, tick) => ({ frame, tick }));

describe('symbol program capture', () => {
  it('freezes the symbol-local namespace, clock, sources and script-free artwork', () => {
    const { capture, project } = openCapture();
    const snapshot = capture.snapshot();
    const namespace = JSON.parse(snapshot.namespace);
    expect(namespace).toMatchObject({ version: 1, scope: 'symbol-local', projectId: project.id, definitionId: 'dial', revision: 4 });
    expect(namespace.captureId).toMatch(/^[0-9a-f-]{36}$/);
    expect(snapshot.config).toEqual({ duration: 3, fps: project.fps, seed: 0, frameLabels: [{ frame: 2, name: 'end' }] });
    expect(snapshot.sources).toEqual([{ frame: 0, source: 'stop();' }]);
    expect(snapshot.artwork.definition.timeline!.frameScripts).toBeUndefined();
    expect(snapshot.artwork.symbols.every((symbol) => symbol.timeline?.frameScripts === undefined)).toBe(true);
    expect(Object.isFrozen(capture.sources)).toBe(true);
  });

  it('editing the draft while the inspector is open makes every use fail with the inspector message', () => {
    const { capture, draft } = openCapture();
    draft.setSymbolDuration(4);
    expect(() => capture.assertCurrent()).toThrow('Symbol inspector source or context changed. Close and reopen the inspector.');
    expect(() => prepareSymbolArtwork(capture, ticks([0]))).toThrow('Symbol inspector source or context changed. Close and reopen the inspector.');
  });

  it('disposal runs the cleanups once and refuses every later use; foreign handles are refused', () => {
    const { capture } = openCapture();
    const calls: string[] = [];
    capture.subscribe(() => calls.push('sound'));
    expect(() => capture.subscribe(42 as never)).toThrow('Invalid symbol artwork cleanup.');
    capture.dispose();
    capture.dispose();
    expect(calls).toEqual(['sound']);
    expect(() => capture.snapshot()).toThrow('Symbol program scope is disposed or reentered.');
    expect(() => prepareSymbolArtwork({ ...capture }, ticks([0]))).toThrow('A qualified symbol program capture is required.');
  });

  it('runs one preparation at a time, aborts it on disposal and passes a refusal of previews on', async () => {
    let release: () => void = () => {};
    const disposed: string[] = [];
    const { capture } = openCapture(
      fakeServices({
        prepareScriptPreview: (_clock, _sources, _inputs, options) =>
          new Promise((resolve) => {
            release = () => resolve({ diagnostics: [], preview: { dispose: () => disposed.push('preview') } });
            expect(options.stage).toEqual({ width: 40.5, height: 20, layers: 1 });
            expect(options.namespace).toBe(capture.namespace);
          }),
      }),
    );
    const running = capture.prepare({});
    await expect(capture.prepare({})).rejects.toThrow('Symbol program preparation is busy.');
    capture.dispose();
    release();
    await expect(running).rejects.toThrow('Symbol program scope disposed.');
    expect(disposed).toEqual(['preview']);
    const desktop = openCapture(fakeServices({ prepareScriptPreview: () => Promise.reject(new Error('Script preview is not enabled in the native application.')) }));
    await expect(desktop.capture.prepare({})).rejects.toThrow('Script preview is not enabled in the native application.');
  });

  it('wraps the answered preview so that disposing it forgets it', async () => {
    const disposed: string[] = [];
    const { capture } = openCapture(fakeServices({ prepareScriptPreview: async () => ({ diagnostics: [{ frame: 0, line: 1, message: 'm' }], preview: { dispose: () => disposed.push('p') } }) }));
    const { diagnostics, preview } = await capture.prepare({});
    expect(diagnostics).toHaveLength(1);
    preview!.dispose();
    capture.dispose();
    expect(disposed).toEqual(['p']);
  });

  it('keeps the operations of the answered preview and answers none for sources with diagnostics', async () => {
    const disposed: string[] = [];
    const running = { tick: () => 7, dispose: () => disposed.push('run') };
    const { capture } = openCapture(fakeServices({ prepareScriptPreview: async () => ({ diagnostics: [], preview: running }) }));
    const preview = (await capture.prepare({})).preview as unknown as typeof running;
    expect(preview.tick()).toBe(7);
    capture.dispose();
    expect(disposed).toEqual(['run']);
    const failing = openCapture(fakeServices({ prepareScriptPreview: async () => ({ diagnostics: [{ frame: 0, line: 1, message: 'm' }] }) }));
    expect(await failing.capture.prepare({})).toEqual({ diagnostics: [{ frame: 0, line: 1, message: 'm' }] });
  });
});

describe('symbol presentations', () => {
  it.each([
    ['no poses', [], 'Symbol presentation requires one to 10001 poses.'],
    ['10,002 poses', ticks(Array.from({ length: 10_002 }, () => 0)), 'Symbol presentation requires one to 10001 poses.'],
    ['a gap in the ticks', [{ frame: 0, tick: 0 }, { frame: 1, tick: 2 }], 'Symbol presentation must contain every local host tick from zero.'],
    ['a first frame other than zero', ticks([1, 2]), 'Symbol presentation must start at local frame zero.'],
    ['a pose with a button state', [{ frame: 0, tick: 0, buttonState: {} }], 'Symbol artwork accepts frame/tick poses only; buttons remain Up.'],
    ['a frame past the duration', ticks([0, 3]), 'Symbol artwork accepts frame/tick poses only; buttons remain Up.'],
  ])('refuses %s', (_name, poses, message) => {
    const { capture } = openCapture();
    expect(() => prepareSymbolArtwork(capture, poses)).toThrow(message);
  });

  it('builds a valid artwork project named after the symbol with its ceiled size', () => {
    const { capture, project } = openCapture();
    const artwork = prepareSymbolArtwork(capture, ticks([0, 1, 2, 2]));
    expect(artwork).toMatchObject({ id: `${project.id}:symbol:dial`, name: 'Dial', width: 41, height: 20, duration: 3, fps: project.fps, background: project.background });
    expect(artwork.layers.map((layer) => layer.id)).toEqual(['@base']);
    expect(prepareSymbolArtwork(capture, ticks([0]), { width: 7, height: 8 })).toMatchObject({ width: 7, height: 8 });
  });

  it('copies trajectories pose by pose and refuses a count outside one to 10,001', () => {
    const poses = [{ frame: 0, tick: 0, hiddenButtons: ['a'], buttonState: { instanceId: 'i', symbolId: 's', lifetime: 1, state: 'over' } }];
    const copy = visualTrajectory(poses);
    expect(copy).toEqual(poses);
    expect(copy[0].hiddenButtons).not.toBe(poses[0].hiddenButtons);
    expect(() => visualTrajectory(ticks(Array.from({ length: 10_002 }, () => 0)))).toThrow('Visual trajectory requires one to 10001 poses.');
    expect(() => visualTrajectory([])).toThrow('Visual trajectory requires one to 10001 poses.');
  });
});

describe('local script inspector', () => {
  function inspector() {
    const setup = localToolSetup();
    const calls: string[] = [];
    const tool = new LocalScriptInspectorTool({ draft: setup.draft, readSourceProject: setup.readSourceProject, readState: setup.readState, prepareToOpen: () => calls.push('prepare') });
    return { ...setup, tool, calls };
  }

  it('captures the draft after closing the source editor, and closes with the inspector message once the draft changes', () => {
    const { tool, calls, draft } = inspector();
    const capture = tool.openInspector(fakeServices());
    expect(calls).toEqual(['prepare']);
    expect(capture.snapshot().sources).toEqual([{ frame: 0, source: 'stop();' }]);
    expect(tool.checkContext()).toBe(true);
    draft.setSymbolDuration(5);
    expect(tool.checkContext()).toBe(false);
    expect(tool.closedWith).toBe('Symbol inspector source or context changed. Close and reopen the inspector.');
    expect(capture.disposed).toBe(true);
  });

  it.each([
    [2, null],
    [3, 'Invalid local source frame.'],
    [-1, 'Invalid local source frame.'],
    [1.5, 'Invalid local source frame.'],
  ])('a request to open the source of frame %s', (frame, message) => {
    const { tool } = inspector();
    tool.openInspector(fakeServices());
    if (message === null) expect(tool.sourceRequestFrame(frame)).toBe(frame);
    else expect(() => tool.sourceRequestFrame(frame)).toThrow(message);
  });

  it('"Close local script inspector" disposes the capture', () => {
    const { tool } = inspector();
    const capture = tool.openInspector(fakeServices());
    tool.close();
    expect(tool.open).toBe(false);
    expect(capture.disposed).toBe(true);
  });
});
