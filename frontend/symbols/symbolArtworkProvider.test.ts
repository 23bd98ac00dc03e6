import { describe, expect, it } from 'vitest';
import { fakeServices, openCapture } from './localScriptFixtures';
import {
  artworkMetadata,
  captureArtworkHistory,
  createSymbolArtworkProvider,
  prepareContinuation,
  prepareVisualState,
  queryArtwork,
  renderFollowOn,
  renderSymbolArtwork,
  restoreArtworkHistory,
  visualQueryStamp,
} from './symbolArtworkProvider';
import type { ArtworkRenderRequest, SymbolScriptServices } from './symbolProgram';

const ticks = (frames: number[]) => frames.map((frame, tick) => ({ frame, tick }));

function open(overrides: Partial<SymbolScriptServices> = {}) {
  const renders: ArtworkRenderRequest[] = [];
  const base = fakeServices(overrides);
  const services: SymbolScriptServices = {
    ...base,
    renderScriptArtwork: (request, signal) => (renders.push(request), base.renderScriptArtwork(request, signal)),
  };
  const setup = openCapture(services);
  return { ...setup, renders, provider: createSymbolArtworkProvider(setup.capture) };
}

describe('symbol artwork rendering', () => {
  it('answers its metadata and renders poses into a current image', async () => {
    const { provider, capture, renders } = open();
    expect(artworkMetadata(provider)).toEqual({ namespace: capture.namespace, definitionId: 'dial', width: 41, height: 20 });
    const first = await renderSymbolArtwork(provider, ticks([0, 1]), { textValues: { label: 'Go' } });
    expect(first.png.type).toBe('image/png');
    expect(renders[0]).toMatchObject({ poses: ticks([0, 1]), pressState: { version: 1, press: { version: 1, pressed: null }, hover: null }, textValues: { label: 'Go' } });
    const second = await renderSymbolArtwork(provider, ticks([0, 1, 2]));
    expect(second.imageId).not.toBe(first.imageId);
  });

  it.each([
    ['a deadline of zero', { timeoutMs: 0 }, 'Invalid symbol artwork deadline.'],
    ['a fractional deadline', { timeoutMs: 1.5 }, 'Invalid symbol artwork deadline.'],
    ['an accessor input', Object.defineProperty({}, 'hiddenPlacements', { get: () => [], enumerable: true }), 'Visibility requires an explicit data value.'],
    ['a hidden input', Object.defineProperty({}, 'textValues', { value: {}, enumerable: false }), 'Dynamic text requires an explicit data value.'],
  ])('refuses %s', async (_name, options, message) => {
    const { provider } = open();
    await expect(async () => renderSymbolArtwork(provider, ticks([0]), options)).rejects.toThrow(message);
  });

  it.each([
    ['an answer that is not a PNG', async () => new Blob([new Uint8Array([1])], { type: 'image/gif' }), 'Invalid symbol PNG output.'],
    ['an empty PNG', async () => new Blob([], { type: 'image/png' }), 'Invalid symbol PNG output.'],
  ])('refuses %s', async (_name, renderScriptArtwork, message) => {
    const { provider } = open({ renderScriptArtwork });
    await expect(renderSymbolArtwork(provider, ticks([0]))).rejects.toThrow(message);
  });

  it('runs one render at a time, times out, and stops when the provider is disposed', async () => {
    const never = () => new Promise<Blob>(() => {});
    const { provider } = open({ renderScriptArtwork: never });
    const running = renderSymbolArtwork(provider, ticks([0]), { timeoutMs: 1 });
    await expect(renderSymbolArtwork(provider, ticks([0]))).rejects.toThrow('Symbol artwork rendering is busy.');
    await expect(running).rejects.toThrow('Symbol artwork rendering timed out.');
    const held = renderSymbolArtwork(provider, ticks([0]));
    provider.dispose();
    await expect(held).rejects.toThrow('Symbol artwork provider disposed.');
    expect(() => artworkMetadata(provider)).toThrow('Symbol artwork provider disposed.');
    expect(() => artworkMetadata({ dispose() {}, disposed: false })).toThrow('A qualified symbol artwork provider is required.');
  });

  it('closing the capture during a render aborts it with the capture message', async () => {
    const { provider, capture } = open({ renderScriptArtwork: () => new Promise<Blob>(() => {}) });
    const held = renderSymbolArtwork(provider, ticks([0]));
    capture.dispose();
    await expect(held).rejects.toThrow('Symbol program closed during artwork rendering.');
  });
});

describe('symbol artwork queries', () => {
  it('answers a namespaced record at the last pose and refuses an older image', async () => {
    const { provider, capture } = open();
    const old = await renderSymbolArtwork(provider, ticks([0, 2]));
    const record = await queryArtwork(provider, old, [{ x: 1, y: 2 }, { x: 30, y: 3 }]);
    expect(record).toEqual({
      namespace: capture.namespace,
      definitionId: 'dial',
      width: 41,
      height: 20,
      imageId: old.imageId,
      frame: 2,
      tick: 1,
      points: [{ x: 1, y: 2 }, { x: 30, y: 3 }],
      targets: [{ token: JSON.stringify([capture.namespace, 't1']), instanceId: JSON.stringify([capture.namespace, 'i1']), symbolId: 'btn', name: 'go', lifetime: 1 }, null],
    });
    await renderSymbolArtwork(provider, ticks([0]));
    await expect(queryArtwork(provider, old, [{ x: 0, y: 0 }])).rejects.toThrow('Symbol artwork image is stale or foreign.');
  });

  it.each([
    ['65 points', Array.from({ length: 65 }, () => ({ x: 0, y: 0 })), 'Query between one and 64 symbol artwork points.'],
    ['no points', [], 'Query between one and 64 symbol artwork points.'],
    ['a non-finite point', [{ x: Number.NaN, y: 0 }], 'Invalid symbol artwork query coordinates.'],
    ['a point that is not an object', [3], 'Invalid symbol artwork query point.'],
  ])('refuses %s', async (_name, points, message) => {
    const { provider } = open();
    const image = await renderSymbolArtwork(provider, ticks([0]));
    await expect(queryArtwork(provider, image, points)).rejects.toThrow(message);
  });

  it.each([
    ['a response at another tick', { frame: 0, tick: 7, points: [{ x: 0, y: 0 }], targets: [null] }, 'Invalid symbol artwork query response.'],
    ['a response with a changed point', { frame: 0, tick: 0, points: [{ x: 1, y: 0 }], targets: [null] }, 'Symbol artwork query response points changed.'],
    ['a target without a lifetime', { frame: 0, tick: 0, points: [{ x: 0, y: 0 }], targets: [{ token: 't', instanceId: 'i', symbolId: 's', name: 'n', lifetime: 0 }] }, 'Invalid symbol artwork target metadata.'],
    ['a target that is a string', { frame: 0, tick: 0, points: [{ x: 0, y: 0 }], targets: ['t'] }, 'Invalid symbol artwork target.'],
  ])('refuses %s', async (_name, answer, message) => {
    const { provider } = open({ queryScriptArtworkTargets: async () => answer });
    const image = await renderSymbolArtwork(provider, ticks([0]));
    await expect(queryArtwork(provider, image, [{ x: 0, y: 0 }])).rejects.toThrow(message);
  });

  it.each([
    ['a missing field', (r: Record<string, unknown>) => void delete r.tick, 'Invalid visual query data.'],
    ['an accessor', (r: Record<string, unknown>) => void Object.defineProperty(r, 'frame', { get: () => 0, enumerable: true }), 'Executable visual query data.'],
    ['a sparse point list', (r: Record<string, unknown>) => void (r.points = [, { x: 1, y: 1 }]), 'Executable or sparse visual query data.'],
    ['a target list of another length', (r: Record<string, unknown>) => void (r.targets = [null, null, null]), 'Invalid visual query metadata.'],
    ['a class instance', (r: Record<string, unknown>) => void Object.setPrototypeOf(r, class {}.prototype), 'Visual query requires original plain data.'],
  ])('the record stamp refuses %s', (_name, change, message) => {
    const record: Record<string, unknown> = { namespace: 'n', definitionId: 'd', width: 1, height: 1, imageId: 'i', frame: 0, tick: 0, points: [{ x: 0, y: 0 }, { x: 1, y: 1 }], targets: [null, null] };
    expect(() => visualQueryStamp(record)).not.toThrow();
    change(record);
    expect(() => visualQueryStamp(record)).toThrow(message);
  });
});

describe('follow-on renders', () => {
  async function queried() {
    const setup = open();
    const image = await renderSymbolArtwork(setup.provider, ticks([0, 1]));
    const record = await queryArtwork(setup.provider, image, [{ x: 1, y: 1 }, { x: 9, y: 9 }]);
    return { ...setup, image, record };
  }

  it('shows a target pressed at the next tick and renders the current poses followed by it', async () => {
    const { provider, image, record, renders, capture } = await queried();
    const handle = prepareVisualState(provider, image, record, 0, 'down', { frame: 2, tick: 2 });
    expect(handle.snapshot()).toEqual({ namespace: capture.namespace, definitionId: 'dial', fromImageId: image.imageId, state: 'down', frame: 2, tick: 2, poseCount: 3 });
    await renderFollowOn(handle, 'state');
    expect(renders.at(-1)!.poses.at(-1)).toEqual({ frame: 2, tick: 2, buttonState: { instanceId: 'i1', symbolId: 'btn', lifetime: 1, state: 'down' } });
    expect(() => handle.snapshot()).toThrow('Symbol artwork image is stale or foreign.');
  });

  it.each([
    ['a state other than up, over or down', (c: Awaited<ReturnType<typeof queried>>) => prepareVisualState(c.provider, c.image, c.record, 0, 'hit', { frame: 2, tick: 2 }), 'Invalid visual target or state.'],
    ['a target index past the targets', (c: Awaited<ReturnType<typeof queried>>) => prepareVisualState(c.provider, c.image, c.record, 2, 'up', { frame: 2, tick: 2 }), 'Invalid visual target or state.'],
    ['a point without a target', (c: Awaited<ReturnType<typeof queried>>) => prepareVisualState(c.provider, c.image, c.record, 1, 'over', { frame: 2, tick: 2 }), 'Visual state requires an original hit target.'],
    ['a skipped tick', (c: Awaited<ReturnType<typeof queried>>) => prepareVisualState(c.provider, c.image, c.record, 0, 'over', { frame: 2, tick: 3 }), 'Visual preparation must append the next host tick.'],
    ['a record the provider did not answer', (c: Awaited<ReturnType<typeof queried>>) => prepareVisualState(c.provider, c.image, { ...c.record }, 0, 'over', { frame: 2, tick: 2 }), 'A qualified current query is required.'],
    ['an edited record', (c: Awaited<ReturnType<typeof queried>>) => ((c.record.points[0].x = 5), prepareVisualState(c.provider, c.image, c.record, 0, 'over', { frame: 2, tick: 2 })), 'Visual query data changed.'],
    ['a continuation past 10,001 poses', (c: Awaited<ReturnType<typeof queried>>) => prepareContinuation(c.provider, c.image, ticks(Array.from({ length: 10_000 }, () => 0))), 'Visual continuation exceeds one to 10001 total poses.'],
    ['a continuation with a gap', (c: Awaited<ReturnType<typeof queried>>) => prepareContinuation(c.provider, c.image, [{ frame: 0, tick: 3 }]), 'Visual continuation must append contiguous host ticks.'],
    ['a foreign handle', () => renderFollowOn({ snapshot: () => ({}) }, 'continuation'), 'A qualified visual continuation is required.'],
  ])('refuses %s', async (_name, act, message) => {
    const context = await queried();
    await expect(async () => act(context)).rejects.toThrow(message);
  });

  it('continues with the last button state and restores a captured history anew', async () => {
    const { provider, image, record, renders } = await queried();
    const pressed = await renderFollowOn(prepareVisualState(provider, image, record, 0, 'over', { frame: 2, tick: 2 }), 'state');
    const history = captureArtworkHistory(provider, pressed);
    expect(history.snapshot()).toMatchObject({ capturedImageId: pressed.imageId, frame: 2, tick: 2, poseCount: 3, visualPoseCount: 1 });
    const more = prepareContinuation(provider, pressed, [{ frame: 0, tick: 3 }, { frame: 1, tick: 4 }]);
    expect(more.snapshot()).toMatchObject({ frame: 1, tick: 4, appendedPoseCount: 2, poseCount: 5 });
    await renderFollowOn(more, 'continuation');
    expect(renders.at(-1)!.poses.slice(3).map((pose) => pose.buttonState?.state)).toEqual(['over', 'over']);
    await restoreArtworkHistory(history);
    expect(renders.at(-1)!.poses).toHaveLength(3);
    expect(() => restoreArtworkHistory(more)).toThrow('A qualified symbol artwork history is required.');
  });
});
