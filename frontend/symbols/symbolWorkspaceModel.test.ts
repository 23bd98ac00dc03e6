import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { createProject } from '../document/project';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { validateProject } from '../document/validateProject';
import { writeSymbolDefinitions } from './symbolModel';
import {
  playbackTracks,
  SymbolWorkspaceModel,
  type WorkspaceHost,
} from './symbolWorkspaceModel';

function rect(id: string, x = 0): Shape {
  return { id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [] };
}

function setup(definition: SymbolDefinition = { id: 'box', name: 'Box', width: 20, height: 20, shapes: [rect('r')] }, historyBytes?: number) {
  const project: Project = createProject();
  project.symbols = [definition];
  const source = { document: project, revision: 0 };
  const applied: SymbolDefinition[] = [];
  let guardAtApply: (() => void) | undefined;
  const host: WorkspaceHost = {
    readSource: () => source,
    validate: (candidate) => {
      const copy = cloneJson(project);
      writeSymbolDefinitions(copy, [[candidate.id, candidate]]);
    },
    apply: (candidate, guard) => {
      guardAtApply = guard;
      guard();
      applied.push(candidate);
      return null;
    },
    navigate: () => null,
    cancel: () => {},
  };
  const model = new SymbolWorkspaceModel(host, definition, 0, historyBytes);
  return { model, source, applied, guard: () => guardAtApply?.() };
}

describe('frame artwork', () => {
  it('writes base artwork at frame 0 into shapes and creates a timeline for a later frame', () => {
    const { model } = setup();
    expect(model.applyFrameArtwork([rect('a')])).toBeNull();
    expect(model.draft.value.shapes.map((shape) => shape.id)).toEqual(['a']);
    expect(model.draft.value.timeline).toBeUndefined();
    model.frame.value = 3;
    expect(model.applyFrameArtwork([rect('b')])).toBeNull();
    expect(model.draft.value.timeline).toEqual({ duration: 4, keys: [{ frame: 3, shapes: [rect('b')] }] });
    expect(validateProject({ ...createProject(), symbols: [model.draft.value] }).symbols![0].timeline!.duration).toBe(4);
  });

  it('refuses a hidden or locked layer and keeps the draft', () => {
    const { model } = setup();
    model.setLayerFields('@base', { locked: true });
    const draft = model.draft.value;
    expect(model.applyFrameArtwork([rect('a')])).toBe('Choose a visible unlocked symbol layer.');
    expect(model.draft.value).toBe(draft);
  });

  it('refuses every change once the main document changed, and after closing', () => {
    const { model, source } = setup();
    source.revision = 1;
    expect(model.applyFrameArtwork([rect('a')])).toBe('The original symbol source changed. Cancel and reopen editing.');
    expect(model.setDuration(5)).toBe(false);
    expect(model.message.value).toBe('The original symbol source changed. Cancel and reopen editing.');
    model.close();
    expect(model.addLayer()).toBe(false);
    expect(model.message.value).toBe('Symbol workspace is closed.');
  });
});

describe('duration and layers', () => {
  it.each([[0], [10001], [2.5]])('refuses %s frames', (value) => {
    const { model } = setup();
    expect(model.setDuration(value)).toBe(false);
    expect(model.message.value).toBe('Choose a symbol duration from 1 to 10000 frames.');
  });

  it('clamps the current frame below a shorter duration', () => {
    const { model } = setup();
    model.setDuration(10);
    model.moveTo(8, '@base');
    expect(model.setDuration(5)).toBe(true);
    expect([model.frame.value, model.draft.value.timeline!.duration]).toEqual([4, 5]);
  });

  it('adds, reorders and deletes symbol layers', () => {
    const { model } = setup();
    model.addLayer();
    const first = model.layer.value;
    model.addLayer();
    const second = model.layer.value;
    expect(model.draft.value.timeline!.layers!.map((layer) => layer.name)).toEqual(['Layer 2', 'Layer 3']);
    model.moveLayer(second, '@base', false);
    expect(model.draft.value.timeline!.layers!.map((layer) => layer.id)).toEqual([second, first]);
    expect(model.deleteLayer('@base')).toBe(false);
    model.deleteLayer(second);
    expect([model.layer.value, model.draft.value.timeline!.layers!.map((layer) => layer.id)]).toEqual(['@base', [first]]);
  });

  it('a blank key past the end of a static symbol gives it a timeline reaching that frame', () => {
    const { model } = setup();
    model.moveTo(2, '@base');
    expect(model.insertFrame('blank')).toBe(true);
    expect(model.draft.value.timeline).toEqual({ duration: 3, keys: [{ frame: 2, shapes: [] }] });
  });

  it('inserts keys through the timeline operations', () => {
    const { model } = setup({ id: 'box', name: 'Box', width: 20, height: 20, shapes: [rect('r')], timeline: { duration: 10, keys: [] } });
    model.moveTo(4, '@base');
    expect(model.insertFrame('keyframe')).toBe(true);
    expect(model.draft.value.timeline!.keys.map((key) => [key.frame, key.shapes.length])).toEqual([[4, 1]]);
    model.moveTo(6, '@base');
    model.insertFrame('blank');
    expect(model.draft.value.timeline!.keys.map((key) => [key.frame, key.shapes.length])).toEqual([[4, 1], [6, 0]]);
  });
});

describe('frame ranges', () => {
  const animated = (): SymbolDefinition => ({
    id: 'box', name: 'Box', width: 20, height: 20, shapes: [rect('r')],
    timeline: { duration: 6, keys: [{ frame: 2, shapes: [rect('k2')] }], layers: [{ id: 'top', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [rect('t')] }] }] },
  });
  const baseKeys = (model: SymbolWorkspaceModel) => model.draft.value.timeline!.keys.map((key) => [key.frame, key.shapes.map((shape) => shape.id)]);

  it('copies a block of frames and pastes it at the current frame', () => {
    const { model } = setup(animated());
    model.moveTo(2, '@base');
    model.moveTo(3, '@base', undefined, true);
    expect(model.copyFrames(false)).toBe(true);
    model.moveTo(4, '@base');
    expect(model.pasteFrames()).toBe(true);
    expect(baseKeys(model)[0]).toEqual([2, ['k2']]);
    expect(baseKeys(model).map(([frame]) => frame)).toContain(4);
  });

  it('needs as many destination layers below the current one as copied tracks', () => {
    const { model } = setup(animated());
    model.moveTo(0, '@base');
    model.moveTo(2, 'top', undefined, true);
    expect(model.selection.value).toEqual({ tracks: ['@base', 'top'], start: 0, end: 2 });
    expect(model.copyFrames(false)).toBe(true);
    model.moveTo(3, '@base');
    expect(model.pasteFrames()).toBe(false);
    expect(model.message.value).toBe('Choose enough destination symbol layers for the copied frame block.');
  });

  it('moves or copies a selected block to another frame, refusing a drag over a changed draft', () => {
    const { model } = setup(animated());
    model.moveTo(2, '@base');
    model.moveTo(3, '@base', undefined, true);
    const draft = model.draft.value;
    expect(model.moveBlock(4, '@base', false, draft)).toBe(true);
    expect(baseKeys(model)).toEqual([[4, ['k2']]]);
    expect(model.selection.value).toEqual({ tracks: ['@base'], start: 4, end: 5 });
    expect(model.moveBlock(0, '@base', true, draft)).toBe(false);
    expect(model.message.value).toBe('The original symbol timeline changed during dragging.');
    expect(model.moveBlock(1, 'top', true, model.draft.value)).toBe(true);
    expect(model.draft.value.timeline!.layers![0].keys.map((key) => key.frame)).toContain(1);
  });

  it('deletes frames, shortening the timeline and collapsing the selection to its start', () => {
    const { model } = setup(animated());
    model.moveTo(4, '@base');
    model.moveTo(5, 'top', undefined, true);
    expect(model.deleteFrames()).toBe(true);
    expect([model.draft.value.timeline!.duration, model.frame.value]).toEqual([4, 3]);
    expect(model.selection.value).toEqual({ tracks: ['@base', 'top'], start: 4, end: 4 });
  });
});

describe('history', () => {
  it('undoes and redoes draft, frame and layer', () => {
    const { model } = setup();
    model.setDuration(10);
    model.moveTo(5, '@base');
    model.applyFrameArtwork([rect('late')]);
    expect(model.undo()).toBe(true);
    expect([model.frame.value, model.draft.value.timeline!.keys]).toEqual([5, []]);
    model.moveTo(0, '@base');
    expect(model.redo()).toBe(true);
    expect([model.frame.value, model.draft.value.timeline!.keys.length]).toEqual([5, 1]);
  });

  it('keeps 30 steps, and drops a step larger than the byte budget together with every older one', () => {
    const { model } = setup();
    for (let n = 2; n <= 32; n += 1) model.setDuration(n);
    expect(model.past.value).toHaveLength(30);
    expect(model.past.value[0].draft.timeline!.duration).toBe(2);
    const small = setup(undefined, 400).model;
    small.setDuration(2);
    small.applyFrameArtwork(Array.from({ length: 20 }, (_, index) => rect(`big${index}`)));
    small.setDuration(3);
    expect(small.past.value).toHaveLength(0);
  });
});

describe('publishing and navigation', () => {
  it('hands a copy of the draft to the apply with a guard over draft, frame and layer', () => {
    const { model, applied, guard } = setup();
    model.applyFrameArtwork([rect('a')]);
    expect(model.publish()).toBeNull();
    expect(applied[0].shapes.map((shape) => shape.id)).toEqual(['a']);
    expect(applied[0]).not.toBe(model.draft.value);
    expect(model.closed.value).toBe(true);
    model.frame.value = 2;
    expect(() => guard()).toThrow('Symbol workspace changed before publication.');
  });

  it('needs a clean draft to open a nested definition', () => {
    const { model } = setup();
    expect(model.openNested('n')).toBeNull();
    model.applyFrameArtwork([rect('a')]);
    expect(model.openNested('n')).toBe('Save current symbol edits before opening a nested definition.');
  });
});

describe('Timeline tools', () => {
  it('takes the edited definition as one workspace step and clamps the frame to its duration', () => {
    const { model } = setup();
    model.setDuration(8);
    model.frame.value = 6;
    const mark = model.timelineToolsMark();
    const edited = { ...cloneJson(model.draft.value), timeline: { duration: 3, keys: [{ frame: 2, shapes: [rect('k')] }] } };
    const steps = model.past.value.length;
    expect(model.applyTimelineTools(mark, edited)).toBeNull();
    expect(model.draft.value.timeline).toEqual(edited.timeline);
    expect(model.frame.value).toBe(2);
    expect(model.past.value).toHaveLength(steps + 1);
    model.undo();
    expect(model.draft.value.timeline?.duration).toBe(8);
  });

  it.each([
    ['the draft', (model: SymbolWorkspaceModel) => model.setDuration(4)],
    ['the frame', (model: SymbolWorkspaceModel) => void (model.frame.value = 3)],
    ['the layer', (model: SymbolWorkspaceModel) => void (model.layer.value = 'other')],
  ])('refuses the editor’s definition once %s changed', (_name, change) => {
    const { model } = setup();
    const mark = model.timelineToolsMark();
    change(model);
    const before = model.draft.value;
    expect(model.applyTimelineTools(mark, { ...cloneJson(before), name: 'Renamed' })).toBe('The shared symbol draft changed. Reopen Timeline tools.');
    expect(model.draft.value).toBe(before);
  });
});

describe('preview playback frames', () => {
  const layered: SymbolDefinition = {
    id: 'box',
    name: 'Box',
    width: 20,
    height: 20,
    shapes: [rect('base')],
    baseLayer: { name: 'Artwork', visible: true, locked: false, outline: true },
    timeline: {
      duration: 2,
      keys: [],
      layers: [
        { id: 'plain', name: 'Plain', visible: true, locked: false, keys: [{ frame: 0, shapes: [rect('p')] }] },
        { id: 'hidden', name: 'Hidden', visible: false, locked: false, keys: [{ frame: 0, shapes: [rect('h')] }] },
        { id: 'tinted', name: 'Tinted', visible: true, locked: false, outline: true, outlineColor: '#ff00ff', keys: [{ frame: 0, shapes: [rect('t')] }] },
      ],
    },
  };

  it('shows the visible layers bottom first, outlined layers in their colour (default #00a6b8)', () => {
    expect(playbackTracks(layered, 1, [], 0).map((track) => [track.shapes.map((shape) => shape.id), track.outline])).toEqual([
      [['base'], '#00a6b8'],
      [['p'], null],
      [['t'], '#ff00ff'],
    ]);
  });

  it('refuses more than 100,000 expanded items over all layers together', () => {
    const many = (prefix: string) => Array.from({ length: 50_001 }, (_, index) => rect(`${prefix}${index}`));
    const crowded: SymbolDefinition = { ...layered, shapes: many('a'), baseLayer: undefined, timeline: { duration: 1, keys: [], layers: [{ id: 'b', name: 'B', visible: true, locked: false, keys: [{ frame: 0, shapes: many('b') }] }] } };
    expect(() => playbackTracks(crowded, 0, [], 0)).toThrow('Expanded symbol artwork exceeds the frame limit.');
  });
});
