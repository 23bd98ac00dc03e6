import { describe, expect, it } from 'vitest';
import { undoEdit } from '../document/editPipeline';
import { setActiveLayer, setCurrentFrame } from '../document/editorView';
import type { Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { kindDocument } from './fixtures/liveKindDocuments';
import { testLiveHost } from './fixtures/liveHost';
import { captureKindSplit, openKindSplit, prepareLiveGraphicSplit, type KindSplitRecord, type LiveSplitKind } from './liveKindSplit';

function open(kind: LiveSplitKind, project: Project = kindDocument(kind), frame = 5) {
  validateProject(project);
  const host = testLiveHost(project);
  setCurrentFrame(host.store(), frame);
  setActiveLayer(host.store(), 'track');
  const record = openKindSplit(host, kind) as KindSplitRecord;
  return { host, record, store: host.store() };
}

const ok = () => undefined;
const plainClock = { originalClock: false, recursiveClock: false };
const clockOf = (kind: LiveSplitKind) => (kind === 'group' ? plainClock : undefined);

describe('group and symbol live splits', () => {
  it.each<[LiveSplitKind, string, Record<string, unknown>[]]>([
    ['graphic', 'Insert preserved live graphic tween key', [{ id: 'a', x: 50, symbolPlayback: { mode: 'loop', firstFrame: 8 } }]],
    ['movie', 'Insert preserved live movie tween key', [{ id: 'a', x: 50, symbolPlayback: { mode: 'movie', firstFrame: 0 } }]],
    ['movie-tree', 'Insert preserved live nested movie tween key', [{ id: 'a', x: 50, symbolPlayback: { mode: 'movie', firstFrame: 0 } }]],
    ['group', 'Insert preserved live group tween key', [{ id: 'a', x: 50, groups: ['g'] }, { id: 'b', x: 70, groups: ['g'] }]],
  ])('%s: the preview candidate and the insertion write the same key and right-hand span', (kind, label, key) => {
    const { host, record, store } = open(kind);
    const candidate = record.prepare(5, ['track'], ok, clockOf(kind));
    const previewed = candidate.layers[0];
    // A linear move from x 0 to x 100 over 10 frames stands at x 50 on frame 5; a graphic loop from frame 3 shows frame 8.
    expect(previewed.keys.map((entry) => entry.frame)).toEqual([0, 5, 10]);
    expect(previewed.keys[1].shapes).toMatchObject(key);
    expect(store.state.undoLabel.value).toBeUndefined();
    record.apply(5, ['track'], ok, clockOf(kind));
    const layer = store.state.document.value.layers[0];
    expect(JSON.stringify(layer)).toBe(JSON.stringify(previewed));
    expect(layer.liveMotionSpans!.map((span) => [span.id === 'track-live', span.start, span.end])).toEqual([[true, 0, 5], [false, 5, 10]]);
    expect(store.state.document.value.layers[1]).toEqual(kindDocument(kind).layers[1]);
    expect([store.state.undoLabel.value, store.state.frame.value, store.state.selection.value, host.mode()]).toEqual([
      label, 5, key.map((shape) => shape.id), null,
    ]);
    expect(undoEdit(store)).toBe(true);
    expect(store.state.document.value.layers[0]).toEqual(kindDocument(kind).layers[0]);
    // Each case proves every frame of the cut twice (preview and insertion); a loaded machine needs more than the default.
  }, 30_000);

  it.each<[LiveSplitKind, unknown[]]>([
    ['graphic', [{ layerId: 'track', spanId: 'track-live', shapeId: 'a', symbolId: 'g' }]],
    ['movie', [{ layerId: 'track', spanId: 'track-live', shapeId: 'a', symbolId: 'm' }]],
    ['group', [{ layerId: 'track', spanId: 'track-live', groupId: 'g' }]],
  ])('%s capture offers its owners only', (kind, choices) => {
    const project = kindDocument(kind);
    const capture = captureKindSplit(kind, () => ({ project, revision: 0, frame: 5 }));
    expect(capture.choices).toEqual(choices);
    capture.dispose();
  });

  it.each<[LiveSplitKind, LiveSplitKind]>([
    ['graphic', 'movie'],
    ['movie', 'graphic'],
    ['group', 'movie-tree'],
  ])('a %s document does not open the %s split', (documentKind, command) => {
    const host = testLiveHost(kindDocument(documentKind));
    expect(openKindSplit(host, command)).toBeNull();
    expect(host.mode()).toBeNull();
  });

  it.each<[string, LiveSplitKind, number, string[], unknown, string]>([
    ['a frame without split space', 'graphic', 1, ['track'], undefined, 'Choose an original visible unlocked graphic track with split space.'],
    ['a plain track in a movie split', 'movie', 5, ['plain'], undefined, 'Choose an original visible unlocked movie track with split space.'],
    ['no tracks', 'graphic', 5, [], undefined, 'Choose an integer frame and distinct original graphic tracks.'],
    ['a track twice', 'movie-tree', 5, ['track', 'track'], undefined, 'Choose an integer frame and distinct original nested movie tracks.'],
    ['a frame that is no integer', 'group', 4.5, ['track'], plainClock, 'Choose an integer frame and distinct original group tracks.'],
    ['both distance timings', 'group', 5, ['track'], { originalClock: true, recursiveClock: true }, 'Choose one explicit group distance timing mode.'],
    ['a group track without split space', 'group', 9, ['track'], plainClock, 'Choose an original visible unlocked complete-group track with split space.'],
  ])('refuses %s and changes nothing', (_, kind, target, ids, clock, message) => {
    const { record, store } = open(kind);
    const before = store.state.document.value;
    expect(() => record.prepare(target, ids, ok, clock as never)).toThrow(message);
    expect(() => record.apply(target, ids, ok, clock as never)).toThrow(message);
    expect(store.state.document.value).toBe(before);
  });

  it('refuses an asynchronous dialog check and a preview while a publication runs', () => {
    const { record } = open('graphic');
    expect(() => record.prepare(5, ['track'], () => Promise.resolve())).toThrow('Graphic split admission must be synchronous.');
    let inner = '';
    record.apply(5, ['track'], () => {
      if (inner !== '') return;
      try {
        record.prepare(5, ['track'], ok);
      } catch (error) {
        inner = (error as Error).message;
      }
    });
    expect(inner).toBe('Graphic split publication is active.');
  });

  it('closes when the tool changes while it is open', () => {
    const { host, store } = open('movie');
    host.currentTool.value = 'rectangle';
    host.currentTool.value = 'pen';
    expect([host.mode(), store.state.notice.value]).toEqual([null, 'Error: Original live movie split source or editor context changed.']);
  });

  it('keeps the original distance timing of a group when asked', () => {
    const { record } = open('group');
    const candidate = record.prepare(5, ['track'], ok, { originalClock: true, recursiveClock: false });
    expect(candidate.layers[0].keys[1].shapes.map((shape) => shape.x)).toEqual([50, 70]);
  });
});

describe('strict split preparation', () => {
  const project = kindDocument('graphic');
  const owner = () => captureKindSplit('graphic', () => ({ project, revision: 0, frame: 5 })).resolve('track', 'a');

  it.each<[string, () => [unknown, unknown], string]>([
    ['no requests', () => [[], undefined], 'Choose original live graphic split requests.'],
    ['a sparse list', () => [Object.assign([], { 1: { owner: owner(), rightSpanId: 'r' }, length: 2 }), undefined], 'Live graphics require original plain data records.'],
    ['an inherited admission', () => [[{ owner: owner(), rightSpanId: 'r' }], Object.create({ validate: ok })], 'Invalid sparse split admission.'],
    [
      'an accessor admission',
      () => [[{ owner: owner(), rightSpanId: 'r' }], Object.defineProperty({}, 'validate', { get: () => ok, enumerable: true })],
      'Choose a synchronous graphic split admission data field.',
    ],
    ['a copied owner', () => [[{ owner: { ...owner() }, rightSpanId: 'r' }], undefined], 'Choose an original private live graphic split owner.'],
    ['owners of two captures', () => [[{ owner: owner(), rightSpanId: 'r' }, { owner: owner(), rightSpanId: 's' }], undefined], 'Graphic split requests changed, reentered or crossed capture scopes.'],
  ])('refuses %s', (_, build, message) => {
    const [requests, options] = build();
    expect(() => prepareLiveGraphicSplit(requests, options)).toThrow(message);
  });

  it('disposes a capture whose reader reads it again', () => {
    const project = kindDocument('movie');
    let capture: ReturnType<typeof captureKindSplit> | undefined;
    let inner = '';
    const reader = () => {
      if (capture && inner === '') {
        try {
          capture.resolve('track', 'a');
        } catch (error) {
          inner = (error as Error).message;
        }
      }
      return { project, revision: 0, frame: 5 };
    };
    capture = captureKindSplit('movie', reader);
    expect(() => capture!.resolve('track', 'a')).toThrow('Live movie split capture is stale or disposed.');
    expect(inner).toBe('Live movie split source cannot reenter.');
  });

});
