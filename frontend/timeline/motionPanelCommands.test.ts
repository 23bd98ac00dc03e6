import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import { createEditorStore, editorWrites } from '../document/editorStore';
import type { Project } from '../document/records';
import { setRememberedColorKey, setRememberedOpacityKey } from '../motion/rememberedChannelKeys';
import { createRememberedMotion, refreshChangedRememberedMotion } from '../motion/rememberedMotion';
import { selectFrames } from './timelineState';
import {
  channelLabel,
  initialMotionPanelFields,
  intervalEditorLists,
  optionsOf,
  parseCutFrames,
  runChannelCommand,
  runPaintCreation,
  runPickedPromotion,
  runRememberedCommand,
  savedEaseTexts,
  type ChannelCommand,
  type MotionPanelFields,
  type RememberedCommand,
} from './motionPanelCommands';

/** Layers "one" and "two", each moving "a" from x 0 (frame 0) to x 140 (frame 14); `spans` remembers both over 0–14. */
function storeWith(spans: boolean) {
  const document = minimalProject();
  document.layers = ['one', 'two'].map((id) => ({ id, name: id, visible: true, locked: false, keys: [0, 14].map((frame) => ({ frame, shapes: [rectangle('a', { x: frame * 10 })] })) }));
  if (spans) createRememberedMotion(document, ['one', 'two'], 0, 14, 'linear');
  const store = createEditorStore(document, { refreshChangedRememberedMotion });
  editorWrites(store).activeLayerId.value = 'one';
  selectFrames(store, { layerIds: ['one', 'two'], start: 0, end: 14 });
  return store;
}

const fields = (change: Partial<MotionPanelFields> = {}): MotionPanelFields => ({ ...initialMotionPanelFields(), ...change });
const spanRanges = (project: Project, id: string) => (project.layers.find((layer) => layer.id === id)!.motionSpans ?? []).map((span) => [span.start, span.end]);

describe('remembered motion commands', () => {
  it('acts on the active layer only unless checked layers are chosen', () => {
    const store = storeWith(false);
    expect(runRememberedCommand(store, 'create', fields(), false)).toBe(true);
    expect(spanRanges(store.state.document.value, 'one')).toEqual([[0, 14]]);
    expect(spanRanges(store.state.document.value, 'two')).toEqual([]);
    const both = storeWith(false);
    runRememberedCommand(both, 'create', fields({ checkedLayers: true }), false);
    expect(spanRanges(both.state.document.value, 'two')).toEqual([[0, 14]]);
  });

  it.each<[RememberedCommand, Partial<MotionPanelFields>, string]>([
    ['ease', { ease: 'in' }, 'Change easing for remembered motion'],
    ['rotation', { rotation: { direction: 'clockwise', turns: 1 } }, 'Change rotation for remembered motion'],
    ['path', { path: { startX: 0, startY: -100, endX: 0, endY: -100 } }, 'Change path for remembered motion'],
    ['autoRefresh', { rangeAutoRefresh: true }, 'Set endpoint refresh for remembered motion'],
    ['detach', {}, 'Detach remembered motion'],
    ['reverse', {}, 'Reverse remembered motion'],
    ['subdivide', { cutFrames: '5, 9' }, 'Subdivide remembered motion'],
    ['promote', { promoteFrame: 8 }, 'Refresh and promote pose in remembered motion'],
  ])('%s records its label', (command, change, label) => {
    const store = storeWith(true);
    editorWrites(store).selection.value = ['a'];
    expect(runRememberedCommand(store, command, fields(change), false)).toBe(true);
    expect(store.state.undoLabel.value).toBe(label);
    expect(store.state.selection.value).toEqual([]);
  });

  it('cuts "5, 9" at document frames 4 and 8', () => {
    const store = storeWith(true);
    runRememberedCommand(store, 'subdivide', fields({ cutFrames: '5, 9' }), false);
    expect(spanRanges(store.state.document.value, 'one')).toEqual([[0, 4], [4, 8], [8, 14]]);
    expect(parseCutFrames('5, 9')).toEqual([4, 8]);
  });

  it.each<[string, RememberedCommand, Partial<MotionPanelFields>, string]>([
    ['a cut that is not a number', 'subdivide', { cutFrames: '5, x' }, 'Enter increasing whole frame numbers separated by commas.'],
    ['remembering a path without one', 'create', { rememberPath: true }, 'Enable a motion path before remembering it.'],
    ['applying a path without one', 'path', {}, 'Enable a motion path before applying it.'],
  ])('refuses %s in the status line', (_name, command, change, message) => {
    const store = storeWith(command !== 'create');
    const before = store.state.document.value;
    expect(runRememberedCommand(store, command, fields(change), false)).toBe(false);
    expect(store.state.status.value).toBe(message);
    expect(store.state.document.value).toBe(before);
  });

  it('is ignored while the editor is busy', () => {
    const store = storeWith(false);
    expect(runRememberedCommand(store, 'create', fields(), true)).toBe(false);
    expect(store.state.undoLabel.value).toBeUndefined();
  });

  it('moves the frame selection with a retimed chain', () => {
    const store = storeWith(true);
    runRememberedCommand(store, 'retime', fields({ retimeFrames: 8 }), false);
    expect(spanRanges(store.state.document.value, 'one')).toEqual([[0, 7]]);
  });
});

describe('option fields', () => {
  it('passes contacts, else segment collapse, else area collapse', () => {
    const flags = { contourAreas: true, contourEdges: true, contourContacts: true, affine: true };
    expect(optionsOf({ flags, orderedGroups: false, gradientPairs: '' })).toEqual({ affine: true, contourContacts: true });
    expect(optionsOf({ flags: { contourAreas: true, contourEdges: true }, orderedGroups: false, gradientPairs: '' })).toEqual({ contourEdges: true });
    expect(optionsOf({ flags: {}, orderedGroups: true, gradientPairs: '0:0, 1:1' })).toEqual({ gradientStops: { pairs: [[0, 0], [1, 1]] } });
    expect(() => optionsOf({ flags: {}, orderedGroups: false, gradientPairs: '0:0' })).toThrow('Enable ordered gradient stop matching to use group pairs.');
  });
});

describe('remembered key editors', () => {
  const inputs = { fieldsCounter: () => 0, checkedLayers: false, busy: () => false };

  it.each<[ChannelCommand, string]>([
    [{ kind: 'position', axis: 'x', frame: 8, value: 5 }, 'Set remembered X key'],
    [{ kind: 'scale', axis: 'y', frame: 8, value: null }, 'Remove remembered Y scale key'],
    [{ kind: 'turn', property: 'shear', frame: 8, value: 5 }, 'Set remembered shear key'],
    [{ kind: 'opacity', frame: 8, percent: 50 }, 'Set remembered opacity key'],
    [{ kind: 'color', property: 2, frame: 8, color: '#000000' }, 'Set remembered gradient key'],
    [{ kind: 'paintEasing', ease: null }, 'Remove remembered paint override'],
    [{ kind: 'interval', axis: 'opacityKeys', name: 'opacity', frame: 15, ease: 'in' }, 'Set remembered opacity interval easing'],
  ])('labels %j "%s"', (command, label) => {
    expect(channelLabel(command)).toBe(label);
  });

  it('sets an opacity key as one undo step at the typed frame', () => {
    const store = storeWith(true);
    expect(runChannelCommand(store, { kind: 'opacity', frame: 8, percent: 50 }, inputs)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Set remembered opacity key');
    const track = store.state.document.value.layers[0];
    expect(track.motionSpans![0].opacityKeys).toEqual([{ offset: 7, value: 0.5 }]);
    expect(track.keys.find((key) => key.frame === 7)!.shapes[0].opacity).toBe(0.5);
  });

  it('fails when the panel fields change while it runs', () => {
    const store = storeWith(true);
    let counter = 0;
    const before = store.state.document.value;
    expect(runChannelCommand(store, { kind: 'opacity', frame: 8, percent: 50 }, { ...inputs, fieldsCounter: () => counter++ })).toBe(false);
    expect(store.state.status.value).toBe('Remembered opacity source or inputs changed. Try the edit again.');
    expect(store.state.document.value).toBe(before);
  });
});

describe('colour interval easing editors', () => {
  const inputs = { fieldsCounter: () => 0, checkedLayers: false, busy: () => false };

  /** Layer "one" fades "a" from black to red over frames 0–14 with paint and stroke colour remembered, a fill key at frame 5 and a stroke key at frame 9 (document frames). */
  function paintStore() {
    const document = minimalProject();
    document.layers = [
      { id: 'one', name: 'one', visible: true, locked: false, keys: [0, 14].map((frame) => ({ frame, shapes: [rectangle('a', { x: frame * 10, ...(frame === 14 ? { fill: '#ff0000', stroke: '#ff0000' } : {}) })] })) },
    ];
    createRememberedMotion(document, ['one'], 0, 14, 'linear', { options: { paint: true, strokeColor: true } });
    setRememberedColorKey(document, ['one'], 0, 14, 'fill', 5, '#00ff00');
    setRememberedColorKey(document, ['one'], 0, 14, 'stroke', 9, '#0000ff');
    setRememberedOpacityKey(document, ['one'], 0, 14, 7, 0.5);
    const store = createEditorStore(document, { refreshChangedRememberedMotion });
    editorWrites(store).activeLayerId.value = 'one';
    selectFrames(store, { layerIds: ['one'], start: 0, end: 14 });
    return store;
  }
  const span = (store: ReturnType<typeof paintStore>) => store.state.document.value.layers[0].motionSpans![0];

  it('offers one editor per numeric, fill and stroke key list, ending each interval at a key or the span end', () => {
    const lists = intervalEditorLists(span(paintStore())).map(({ axis, name, closing, eases }) => ({ axis, name, closing, eases }));
    expect(lists).toEqual([
      { axis: 'opacityKeys', name: 'Opacity', closing: [7, 14], eases: ['linear', 'linear'] },
      { axis: 'fill', name: 'Fill', closing: [5, 14], eases: ['linear', 'linear'] },
      { axis: 'stroke', name: 'Stroke', closing: [9, 14], eases: ['linear', 'linear'] },
    ]);
  });

  it('lists each gradient stop track as a "Gradient stop" editor numbered from 1', () => {
    const lists = intervalEditorLists({ id: 's', start: 0, end: 10, ease: 'linear', gradientColorTracks: [{ stop: 2, keys: [{ offset: 4, color: '#00ff00' }], eases: ['in', 'linear'] }] } as never);
    expect(lists.map(({ axis, name, stop, closing, eases }) => ({ axis, name, stop, closing, eases }))).toEqual([{ axis: 2, name: 'Gradient stop', stop: 3, closing: [4, 10], eases: ['in', 'linear'] }]);
  });

  it.each<[string, ChannelCommand, string, string, unknown]>([
    ['fill', { kind: 'interval', axis: 'fill', name: 'fill', frame: 15, ease: 'in' }, 'Set remembered fill interval easing', 'fillKeyEases', ['linear', 'in']],
    ['stroke', { kind: 'interval', axis: 'stroke', name: 'stroke', frame: 10, ease: 'out' }, 'Set remembered stroke interval easing', 'strokeKeyEases', ['out', 'linear']],
  ])('sets the %s interval ease as one undo step, leaving the other lists alone', (_, command, label, field, eases) => {
    const store = paintStore();
    const before = store.state.document.value.layers[0].keys.map((key) => key.shapes[0].x);
    expect(runChannelCommand(store, command, inputs)).toBe(true);
    expect(store.state.undoLabel.value).toBe(label);
    expect((span(store) as unknown as Record<string, unknown>)[field]).toEqual(eases);
    expect(span(store).opacityKeyEases).toBeUndefined();
    expect(store.state.document.value.layers[0].keys.map((key) => key.shapes[0].x)).toEqual(before);
  });

  it('changes the colours of the eased interval only', () => {
    const store = paintStore();
    const fills = () => store.state.document.value.layers[0].keys.map((key) => [key.frame, key.shapes[0].fill]);
    const before = new Map(fills() as [number, string][]);
    runChannelCommand(store, { kind: 'interval', axis: 'fill', name: 'fill', frame: 15, ease: 'in' }, inputs);
    for (const [frame, fill] of fills() as [number, string][]) {
      if (frame <= 5 || frame === 14) expect(fill).toBe(before.get(frame));
    }
    expect(fills().some(([frame, fill]) => (frame as number) > 5 && (frame as number) < 14 && fill !== before.get(frame as number))).toBe(true);
  });

  it.each<[string, ChannelCommand, boolean, string]>([
    ['an interval not closed by a key', { kind: 'interval', axis: 'fill', name: 'fill', frame: 4, ease: 'in' }, false, 'Choose an existing fill interval.'],
    ['a frame outside the span', { kind: 'interval', axis: 'stroke', name: 'stroke', frame: 16, ease: 'in' }, false, 'Choose an interval ending at an authored key.'],
    ['a change of the panel fields while it runs', { kind: 'interval', axis: 'fill', name: 'fill', frame: 15, ease: 'in' }, true, 'Remembered paint source or inputs changed. Try the edit again.'],
  ])('refuses %s and changes nothing', (_, command, fieldsChange, message) => {
    const store = paintStore();
    let counter = 0;
    const used = fieldsChange ? { ...inputs, fieldsCounter: () => counter++ } : inputs;
    const before = store.state.document.value;
    expect(runChannelCommand(store, command, used)).toBe(false);
    expect(store.state.status.value).toBe(message);
    expect(store.state.document.value).toBe(before);
  });

  it('is ignored while the editor is busy', () => {
    const store = paintStore();
    const before = store.state.document.value;
    expect(runChannelCommand(store, { kind: 'interval', axis: 'fill', name: 'fill', frame: 15, ease: 'in' }, { ...inputs, busy: () => true })).toBe(false);
    expect(store.state.document.value).toBe(before);
  });
});

describe('saved eases of the selection', () => {
  it.each<[string, (project: Project) => void, string[], [string, string]]>([
    ['no tracks', () => {}, [], ['No remembered tracks selected', 'No remembered tracks selected']],
    ['inherited eases without paint', () => {}, ['one'], ['Opacity inherits global easing', 'Paint interpolation disabled']],
    ['an independent opacity cubic', (p) => void (p.layers[0].motionSpans![0].opacityEase = { kind: 'cubic', x1: 0.1, y1: 0, x2: 0.9, y2: 1 }), ['one'], ['Independent opacity cubic: 0.1, 0, 0.9, 1', 'Paint interpolation disabled']],
    ['different opacity eases', (p) => void (p.layers[0].motionSpans![0].opacityEase = 'in'), ['one', 'two'], ['Mixed opacity easing', 'Paint interpolation disabled']],
  ])('%s', (_name, change, tracks, expected) => {
    const project = structuredClone(storeWith(true).state.document.value) as Project;
    change(project);
    expect(savedEaseTexts(project, tracks, 0, 14)).toEqual(expected);
  });
});

describe('creation with separate paint easing', () => {
  const paintFields = fields({ separatePaint: true, paintEase: 'in', remembered: { flags: { paint: true }, orderedGroups: false, gradientPairs: '' } });
  const inputs = { fieldsCounter: () => 0, busy: () => false };

  it('creates the span with its paint easing as "Create remembered motion"', () => {
    const store = storeWith(false);
    expect(runPaintCreation(store, () => paintFields, inputs)).toBe(true);
    expect(store.state.undoLabel.value).toBe('Create remembered motion');
    expect(store.state.document.value.layers[0].motionSpans![0]).toMatchObject({ start: 0, end: 14, paintEase: 'in', options: { paint: true } });
  });

  it.each<[string, MotionPanelFields, typeof inputs, string]>([
    ['paint interpolation off', fields({ separatePaint: true, paintEase: 'in' }), inputs, 'Independent paint easing requires paint interpolation.'],
    ['fields changing while it runs', paintFields, { ...inputs, fieldsCounter: (() => { let n = 0; return () => n++; })() }, 'Remembered paint creation source or inputs changed. Try again.'],
  ])('refuses %s', (_name, panel, given, message) => {
    const store = storeWith(false);
    const before = store.state.document.value;
    expect(runPaintCreation(store, () => panel, given)).toBe(false);
    expect(store.state.status.value).toBe(message);
    expect(store.state.document.value).toBe(before);
  });
});

describe('promoting a pose picked in the remembered-motion preview', () => {
  const picked = { layerId: 'one', shapeId: 'a', start: 0, end: 14, frame: 6 };

  it.each<[string, { x: number; y: number } | undefined, string]>([
    ['without an offset', undefined, 'Promote picked preview pose'],
    ['with an offset', { x: 0, y: 12 }, 'Promote and move picked preview artwork'],
  ])('records one step %s', (_name, offset, label) => {
    const store = storeWith(true);
    expect(runPickedPromotion(store, store.state.document.value, picked, offset, false)).toBe(true);
    expect(store.state.undoLabel.value).toBe(label);
    expect(spanRanges(store.state.document.value, 'one')).toEqual([[0, 6], [6, 14]]);
  });

  it('refuses once the document changed since the preview opened', () => {
    const store = storeWith(true);
    const snapshot = store.state.document.value;
    runRememberedCommand(store, 'detach', fields(), false);
    expect(runPickedPromotion(store, snapshot, picked, undefined, false)).toBe(false);
    expect(store.state.status.value).toBe('Motion source changed. Close and reopen this preview.');
  });
});
