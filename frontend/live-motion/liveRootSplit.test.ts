import { afterEach, describe, expect, it, vi } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { MotionEasing } from '../document/easing';
import { undoEdit } from '../document/editPipeline';
import { setActiveLayer, setCurrentFrame } from '../document/editorView';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Layer, Project } from '../document/records';
import { validateProject } from '../document/validateProject';
import { createLiveMotionSampler } from '../motion/liveMotionSampler';
import { testLiveHost } from './fixtures/liveHost';
import { captureLiveRootSplit, insertPreservedLiveKey, prepareLiveRootSplit, splitTrackEligible, type RootSplitRecord } from './liveRootSplit';

const moving = (id: string, name: string, shape: string, to: { x?: number; y?: number }, span: Partial<LiveMotionSpan> = {}): Layer => ({
  id,
  name,
  visible: true,
  locked: false,
  keys: [
    { frame: 0, shapes: [] },
    { frame: 10, shapes: [rectangle(shape)] },
    { frame: 16, shapes: [rectangle(shape, to)] },
  ],
  liveMotionSpans: [{ id: `${id}-live`, start: 10, end: 16, ease: 'linear', ...span }],
});

/** "Ink" moves a from x 0 to x 60 and "Wash" moves b from y 0 to y 60, both over the live span 10–16. */
function splitProject(ease: MotionEasing = 'linear'): Project {
  const project = minimalProject();
  project.layers = [moving('ink', 'Ink', 'a', { x: 60 }, { ease }), moving('wash', 'Wash', 'b', { y: 60 })];
  validateProject(project);
  return project;
}

function open(project = splitProject(), frame = 13, track = 'ink') {
  const host = testLiveHost(project);
  setCurrentFrame(host.store(), frame);
  setActiveLayer(host.store(), track);
  const record = insertPreservedLiveKey(host) as RootSplitRecord;
  return { host, record, store: host.store() };
}

const reader = (project: Project, frame = 13, revision = 0) => () => ({ project, revision, frame });

function samples(project: Project, layerId: string, frames: number[]) {
  const layer = project.layers.find((entry) => entry.id === layerId)!;
  return frames.map((frame) => {
    const span = (layer.liveMotionSpans ?? []).find((entry) => entry.start < frame && frame < entry.end);
    if (!span) return layer.keys.find((key) => key.frame === frame)?.shapes;
    const sampler = createLiveMotionSampler(project, layerId, span);
    try {
      return sampler.sample(frame);
    } finally {
      sampler.dispose();
    }
  });
}

afterEach(() => vi.restoreAllMocks());

describe('root split eligibility', () => {
  it.each([
    [12, true],
    [13, true],
    [14, true],
    [11, false],
    [15, false],
    [10, false],
  ])('a span 10–16 at 0-based frame %i can be split: %s', (frame, splits) => {
    const project = splitProject();
    expect(splitTrackEligible(project.layers[0], frame + 1)).toBe(splits);
    const capture = captureLiveRootSplit(reader(project, frame));
    expect(capture.choices).toEqual(splits ? [{ layerId: 'ink', shapeId: 'a' }, { layerId: 'wash', shapeId: 'b' }] : []);
    capture.dispose();
  });
});

describe('inserting a preserved live key', () => {
  it('cuts a linear span into two linear halves around the key the span showed', () => {
    vi.spyOn(crypto, 'randomUUID').mockReturnValue('0000-right' as `${string}-${string}-${string}-${string}-${string}`);
    const { host, record, store } = open();
    record.apply(13, ['ink'], () => undefined);
    const ink = store.state.document.value.layers[0];
    // x moves 10 per frame: frame 13 shows a at x 30.
    expect(JSON.parse(JSON.stringify(ink))).toEqual({
      ...moving('ink', 'Ink', 'a', { x: 60 }),
      keys: [
        { frame: 0, shapes: [] },
        { frame: 10, shapes: [rectangle('a')] },
        { frame: 13, shapes: [rectangle('a', { x: 30 })] },
        { frame: 16, shapes: [rectangle('a', { x: 60 })] },
      ],
      liveMotionSpans: [
        { id: 'ink-live', start: 10, end: 13, ease: 'linear' },
        { id: '0000-right', start: 13, end: 16, ease: 'linear' },
      ],
    });
    expect(store.state.document.value.layers[1]).toEqual(splitProject().layers[1]);
    expect([store.state.frame.value, store.state.activeLayerId.value, store.state.selection.value, store.state.undoLabel.value, host.mode(), host.tool()]).toEqual([
      13, 'ink', ['a'], 'Insert preserved live tween key', null, 'select',
    ]);
  });

  it.each<[string, MotionEasing, number]>([
    ['ease in and out at its midpoint', 'in-out', 13],
    ['ease in', 'in', 12],
    ['a custom cubic', { kind: 'cubic', x1: 0.3, y1: 0.1, x2: 0.4, y2: 1 }, 12],
  ])('reproduces %s at every frame', (_, ease, at) => {
    const project = splitProject(ease);
    const frames = [10, 11, 12, 13, 14, 15, 16];
    const before = samples(project, 'ink', frames);
    const { record, store } = open(project, at);
    record.apply(at, ['ink'], () => undefined);
    const after = samples(store.state.document.value, 'ink', frames);
    after.forEach((shapes, index) => {
      expect(shapes![0].x).toBeCloseTo(before[index]![0].x, 9);
      expect(shapes![0].y).toBe(before[index]![0].y);
    });
  });

  it('splits two tracks in one undo step, each right half with its own new id', () => {
    const { record, store } = open(splitProject(), 14, 'wash');
    const before = JSON.stringify(store.state.document.value);
    record.apply(14, ['ink', 'wash'], () => undefined);
    const spans = store.state.document.value.layers.map((layer) => layer.liveMotionSpans!.map((span) => [span.id, span.start, span.end]));
    expect(spans.map((list) => list[0])).toEqual([['ink-live', 10, 14], ['wash-live', 10, 14]]);
    const rights = spans.map((list) => list[1][0]);
    expect(new Set(rights).size).toBe(2);
    rights.forEach((id) => expect(id).toMatch(/^[0-9a-f-]{36}$/));
    // The focus is the opening layer's owner.
    expect([store.state.activeLayerId.value, store.state.selection.value]).toEqual(['wash', ['b']]);
    expect(undoEdit(store)).toBe(true);
    expect(JSON.stringify(store.state.document.value)).toBe(before);
  });

  it('draws new right-hand ids at every press and changes nothing until one succeeds', () => {
    const uuid = vi.spyOn(crypto, 'randomUUID');
    const { record, store } = open();
    const before = store.state.document.value;
    expect(() => record.apply(13, ['ink'], () => { throw new Error('Live split choices changed. Try again.'); })).toThrow('Live split choices changed. Try again.');
    expect(store.state.document.value).toBe(before);
    record.apply(13, ['ink'], () => undefined);
    expect(uuid).toHaveBeenCalledTimes(2);
    expect(store.state.document.value.layers[0].liveMotionSpans![1].id).toBe(uuid.mock.results[1].value);
  });

  it.each<[string, (project: Project) => void, number, string]>([
    ['a frame with one side too short', () => undefined, 11, 'Choose an original live track with split space on both sides.'],
    ['a frame on a key', () => undefined, 10, 'Choose an original live track with split space on both sides.'],
    [
      'a complete-group span (offered by the dialog, refused at the press)',
      (project) => {
        for (const key of project.layers[0].keys.slice(1)) key.shapes = [0, 1].map((index) => ({ ...key.shapes[0], id: `g${index}`, groups: ['g'] }));
        project.layers[0].liveMotionSpans![0].rotation = { direction: 'shortest', turns: 0, rigidGroups: true };
      },
      13,
      'Choose an original live track with split space on both sides.',
    ],
    ['ease in and out away from its midpoint', (project) => void (project.layers[0].liveMotionSpans![0].ease = 'in-out'), 12, 'Preserved splits support'],
    [
      'a locked track',
      (project) => {
        project.layers[0].locked = true;
      },
      13,
      'Choose an original live track with split space on both sides.',
    ],
  ])('refuses %s', (_, change, frame, message) => {
    const project = splitProject();
    change(project);
    const { record, store } = open(project, frame);
    const before = store.state.document.value;
    expect(() => record.apply(frame, ['ink'], () => undefined)).toThrow(message);
    expect(store.state.document.value).toBe(before);
  });

  it('the dialog offers a track of any span kind', () => {
    const project = splitProject();
    project.layers[0].liveMotionSpans![0].rotation = { direction: 'shortest', turns: 0, rigidGroups: true };
    expect(splitTrackEligible(project.layers[0], 14)).toBe(true);
  });
});

describe('root split capture', () => {
  it.each<[string, unknown, string]>([
    ['a reader that is no function', {}, 'Choose a live root source reader.'],
    ['a reader answering nothing', () => null, 'Invalid live root source.'],
    [
      'an accessor field',
      () => ({
        get project() {
          return splitProject();
        },
        revision: 0,
        frame: 13,
      }),
      'Live root source requires original data fields.',
    ],
    ['a frame past the end', reader(splitProject(), 48), 'Invalid live root project/revision/frame.'],
    ['a negative revision', reader(splitProject(), 13, -1), 'Invalid live root project/revision/frame.'],
  ])('refuses %s', (_, source, message) => {
    expect(() => captureLiveRootSplit(source)).toThrow(message);
  });

  it('refuses a source that moved, a disposed capture and an identity it does not hold', () => {
    let project = splitProject();
    const capture = captureLiveRootSplit(() => ({ project, revision: 0, frame: 13 }));
    expect(() => capture.resolve('ink', 'b')).toThrow('Choose one original sampled live root artwork item with split space on both sides.');
    project = splitProject();
    expect(() => capture.resolve('ink', 'a')).toThrow('Live root source changed. Capture the frame again.');
    expect(() => capture.resolve('ink', 'a')).toThrow('Live root capture is stale or disposed.');
  });

  it('answers fresh clones of its scene and owners frozen with their track', () => {
    const project = splitProject();
    const capture = captureLiveRootSplit(reader(project));
    expect(capture.scene).not.toBe(capture.scene);
    expect(capture.scene.map((entry) => [entry.layerId, entry.sampled, entry.key.shapes[0].x])).toEqual([['ink', true, 30], ['wash', true, 0]]);
    const owner = capture.resolve('wash', 'b');
    expect(owner).toEqual({ layerId: 'wash', shapeId: 'b', spanId: 'wash-live', start: 10, end: 16, frame: 13, revision: 0, shapeIds: ['b'] });
    expect(Object.isFrozen(owner)).toBe(true);
    capture.dispose();
  });
});

describe('root split preparation', () => {
  const owners = (project = splitProject()) => {
    const capture = captureLiveRootSplit(reader(project));
    return { capture, ink: capture.resolve('ink', 'a'), wash: capture.resolve('wash', 'b') };
  };

  it('splits every requested track and leaves the source as it was', () => {
    const project = splitProject();
    const text = JSON.stringify(project);
    const { ink, wash } = owners(project);
    const output = prepareLiveRootSplit([{ owner: ink, rightSpanId: 'r1' }, { owner: wash, rightSpanId: 'r2' }], { validate: () => undefined });
    expect(output.layers.map((layer) => layer.keys.map((key) => key.frame))).toEqual([[0, 10, 13, 16], [0, 10, 13, 16]]);
    expect(output.layers[1].keys[2].shapes[0]).toEqual(rectangle('b', { y: 30 }));
    expect(JSON.stringify(project)).toBe(text);
  });

  it.each<[string, (o: ReturnType<typeof owners>) => [unknown, unknown], string]>([
    ['no requests', () => [[], undefined], 'Choose original live root split requests.'],
    ['a request with another field', ({ ink }) => [[{ owner: ink, rightSpanId: 'r', extra: 1 }], undefined], 'Invalid sparse split request.'],
    ['a copied owner', ({ ink }) => [[{ owner: { ...ink }, rightSpanId: 'r' }], undefined], 'Choose an original private live root owner.'],
    ['an empty new id', ({ ink }) => [[{ owner: ink, rightSpanId: '' }], undefined], 'Choose a new live span identity.'],
    ['options with another field', ({ ink }) => [[{ owner: ink, rightSpanId: 'r' }], { validate: () => undefined, more: 1 }], 'Invalid sparse split admission.'],
    ['an asynchronous admission', ({ ink }) => [[{ owner: ink, rightSpanId: 'r' }], { validate: () => Promise.resolve() }], 'Sparse split admission must be synchronous.'],
    ['one track twice', ({ ink }) => [[{ owner: ink, rightSpanId: 'r' }, { owner: ink, rightSpanId: 's' }], undefined], 'Choose each complete root track once.'],
    ['a new id already used', ({ ink }) => [[{ owner: ink, rightSpanId: 'ink-live' }], undefined], 'Choose a distinct new live span identity.'],
  ])('refuses %s', (_, build, message) => {
    const [requests, options] = build(owners());
    expect(() => prepareLiveRootSplit(requests, options)).toThrow(message);
  });

  it('refuses owners of two captures of different frames', () => {
    const project = splitProject();
    const ink = captureLiveRootSplit(reader(project, 13)).resolve('ink', 'a');
    const wash = captureLiveRootSplit(reader(project, 12)).resolve('wash', 'b');
    expect(() => prepareLiveRootSplit([{ owner: ink, rightSpanId: 'r1' }, { owner: wash, rightSpanId: 'r2' }], undefined)).toThrow(
      'Split requests must share one original source/revision/frame.',
    );
  });

  it('refuses a second preparation from inside the first', () => {
    const { ink } = owners();
    let inner = '';
    const validate = () => {
      if (inner !== '') return;
      try {
        prepareLiveRootSplit([{ owner: ink, rightSpanId: 'x' }], undefined);
      } catch (error) {
        inner = (error as Error).message;
      }
    };
    expect(() => prepareLiveRootSplit([{ owner: ink, rightSpanId: 'r' }], { validate })).toThrow('Sparse split requests changed or reentered.');
    expect(inner).toBe('Sparse split preparation cannot reenter.');
  });
});
