import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { createProject } from '../document/project';
import type { Layer, Project, Shape, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID, symbolLayers } from '../document/symbols';
import { writeSymbolDefinitions } from './symbolModel';
import { SymbolTimelineDraft } from './symbolTimelineDraft';
import { cloneKeysWithFreshIds, fromSymbolTimelineProject, projectToSymbolDefinition, toSymbolTimelineProject } from './symbolTimelineProject';

function rect(id: string, x = 0, groups?: string[]): Shape {
  const shape: Shape = { id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [] };
  if (groups) shape.groups = groups;
  return shape;
}

function layer(id: string, name = id, shapes: Shape[] = []): Layer {
  return { id, name, visible: true, locked: false, keys: [{ frame: 0, shapes }] };
}

/** A 24-frame symbol: base keys at 0 and 10, one additional layer "top". */
function animated(): SymbolDefinition {
  return {
    id: 'walk',
    name: 'Walk',
    width: 20,
    height: 20,
    shapes: [rect('a')],
    timeline: { duration: 24, keys: [{ frame: 10, shapes: [rect('b', 5)] }], layers: [layer('top', 'Top', [rect('t')])] },
  };
}

function setup(definition = animated()) {
  const project: Project = createProject();
  project.symbols = [definition];
  const editor = new SymbolTimelineDraft(
    {
      symbols: () => project.symbols!,
      assets: () => project.assets,
      validate: (candidate) => writeSymbolDefinitions(cloneJson(project), [[candidate.id, candidate]]),
    },
    definition,
  );
  return { editor, project };
}

describe('temporary timeline project', () => {
  it('carries the symbol layers base first, its duration and the draft in the library, and converts back', () => {
    const draft = animated();
    const project = toSymbolTimelineProject(draft, [{ ...draft, name: 'Stored' }], []);
    expect(project.id).toBe('walk');
    expect(project.duration).toBe(24);
    expect(project.layers.map((entry) => entry.id)).toEqual([BASE_LAYER_ID, 'top']);
    expect(project.symbols!.map((symbol) => symbol.name)).toEqual(['Walk']);
    expect(toSymbolTimelineProject(draft, [], []).symbols!.map((symbol) => symbol.id)).toEqual(['walk']);

    project.layers[0].keys[0].shapes = [rect('z')];
    project.duration = 30;
    const artwork = fromSymbolTimelineProject(draft, project);
    expect(artwork.shapes.map((shape) => shape.id)).toEqual(['z']);
    expect(artwork.timeline!.duration).toBe(24);
    const timed = projectToSymbolDefinition(draft, project, true);
    expect(timed.timeline!.duration).toBe(30);
    expect(timed.timeline!.keys.map((key) => key.frame)).toEqual([10]);
    expect(timed.timeline!.layers!.map((entry) => entry.id)).toEqual(['top']);
  });

  it('refuses a project without the base layer or without any artwork', () => {
    const draft = animated();
    const project = toSymbolTimelineProject(draft, [], []);
    expect(() => fromSymbolTimelineProject(draft, { layers: project.layers.slice(1) })).toThrow('Missing symbol base layer.');
    for (const entry of project.layers) for (const key of entry.keys) key.shapes = [];
    expect(() => projectToSymbolDefinition(draft, project, false)).toThrow('Keep artwork on at least one frame of the symbol.');
  });

  it('gives copied keys one fresh id per old shape and group id across all keys', () => {
    const keys = [
      { frame: 0, shapes: [rect('s', 0, ['g'])] },
      { frame: 4, shapes: [rect('s', 3, ['g']), rect('u', 0, ['g'])] },
    ];
    const [first, second] = cloneKeysWithFreshIds(keys);
    expect(first.shapes[0].id).not.toBe('s');
    expect(second.shapes[0].id).toBe(first.shapes[0].id);
    expect(second.shapes[1].groups).toEqual(first.shapes[0].groups);
    expect(first.shapes[0].groups![0]).not.toBe('g');
    expect(keys[0].shapes[0].id).toBe('s');
  });
});

describe('keys', () => {
  it('copies the exposure of frame 5 to frame 200, growing the duration, and lands there', () => {
    const { editor } = setup();
    expect(editor.copyOrMoveSymbolKey(5, 199, false, BASE_LAYER_ID, BASE_LAYER_ID)).toBe(true);
    expect(editor.duration).toBe(200);
    const key = editor.layers[0].keys.find((entry) => entry.frame === 199)!;
    expect(key.shapes).toEqual([rect('a')]);
    expect(editor.view.value.frame).toBe(199);
  });

  it('copies between layers with fresh ids and moves a later key off its layer', () => {
    const { editor } = setup();
    expect(editor.copyOrMoveSymbolKey(10, 12, true, BASE_LAYER_ID, 'top')).toBe(true);
    const top = editor.layers[1];
    expect(top.keys.map((entry) => entry.frame)).toEqual([0, 12]);
    expect(top.keys[1].shapes[0].id).not.toBe('b');
    expect(top.keys[1].shapes[0].x).toBe(5);
    expect(editor.layers[0].keys.map((entry) => entry.frame)).toEqual([0]);
    expect(editor.view.value.layer).toBe('top');
  });

  it.each([
    ['a source past the end', 24, 5, false, 'Choose a frame within the symbol timeline.'],
    ['the first frame as destination', 3, 0, false, 'Destination must be frame 2 through 10000.'],
    ['a destination past frame 10000', 3, 10_000, false, 'Destination must be frame 2 through 10000.'],
    ['a destination holding a key', 3, 10, false, 'Destination already contains a keyframe.'],
    ['the same frame', 10, 10, true, 'Destination already contains a keyframe.'],
    ['moving the key at frame 0', 0, 5, true, 'Only a noninitial keyframe can be moved.'],
    ['moving a held frame', 4, 5, true, 'Only a noninitial keyframe can be moved.'],
  ])('refuses %s and leaves the draft unchanged', (_name, source, destination, move, message) => {
    const { editor } = setup();
    const before = JSON.stringify(editor.draft.value);
    expect(editor.copyOrMoveSymbolKey(source, destination, move, BASE_LAYER_ID, BASE_LAYER_ID)).toBe(false);
    expect(editor.status.value).toBe(message);
    expect(JSON.stringify(editor.draft.value)).toBe(before);
    expect(editor.canUndo).toBe(false);
  });

  it('inserts a key holding the exposure or a blank key, and removes it', () => {
    const { editor } = setup();
    editor.setFrame(6);
    expect(editor.insertSymbolKeyframe()).toBe(true);
    expect(editor.layers[0].keys.find((key) => key.frame === 5)!.shapes).toEqual([rect('a')]);
    editor.setFrame(15);
    expect(editor.insertSymbolKeyframe(true)).toBe(true);
    expect(editor.layers[0].keys.map((key) => [key.frame, key.shapes.length])).toEqual([[0, 1], [5, 1], [10, 1], [14, 0]]);
    expect(editor.removeSymbolKeyframe()).toBe(true);
    expect(editor.keyFrames()).toEqual([0, 5, 10]);
  });

  it('refuses key edits on a locked layer', () => {
    const { editor } = setup();
    editor.setSymbolLayerLocked(BASE_LAYER_ID, true);
    editor.setFrame(3);
    expect(editor.insertSymbolKeyframe()).toBe(false);
    expect(editor.status.value).toBe('Choose a visible unlocked symbol layer.');
  });
});

describe('layers', () => {
  it('adds a numbered layer that becomes active; removing it makes the base layer active', () => {
    const { editor } = setup();
    expect(editor.addSymbolLayer()).toBe(true);
    const added = editor.layers[2];
    expect(added.name).toBe('Layer 3');
    expect(added.keys).toEqual([{ frame: 0, shapes: [] }]);
    expect(editor.view.value.layer).toBe(added.id);
    expect(editor.arrangeSymbolLayer(added.id, 'back')).toBe(true);
    expect(editor.layers.map((entry) => entry.id)).toEqual([BASE_LAYER_ID, added.id, 'top']);
    expect(editor.arrangeSymbolLayer(added.id, 'remove')).toBe(true);
    expect(editor.view.value.layer).toBe(BASE_LAYER_ID);
  });

  it('creates the timeline when adding a layer to a static symbol', () => {
    const { editor } = setup({ id: 's', name: 'S', width: 1, height: 1, shapes: [rect('a')] });
    expect(editor.addSymbolLayer()).toBe(true);
    expect(editor.draft.value.timeline!.duration).toBe(1);
    expect(editor.draft.value.timeline!.layers).toHaveLength(1);
  });

  it.each([
    ['the base layer', BASE_LAYER_ID],
    ['a missing layer', 'nope'],
  ])('refuses to arrange %s', (_name, id) => {
    const { editor } = setup();
    expect(editor.arrangeSymbolLayer(id, 'front')).toBe(false);
    expect(editor.status.value).toBe('Choose an unlocked additional layer.');
  });

  it.each([['', false], ['   ', false], ['x'.repeat(81), false], ['  Legs  ', true]])('renames to %j: %s', (name, ok) => {
    const { editor } = setup();
    expect(editor.renameSymbolLayer('top', name as string)).toBe(ok);
    if (ok) expect(editor.layers[1].name).toBe('Legs');
    else expect(editor.status.value).toBe('Enter a layer name up to 80 characters.');
  });

  it('duplicates a layer above its source with a copy name cut to 80 characters', () => {
    const definition = animated();
    definition.timeline!.layers![0].name = 'n'.repeat(80);
    const { editor } = setup(definition);
    expect(editor.duplicateSymbolLayer('top')).toBe(true);
    const copy = editor.layers[2];
    expect(copy.name).toBe(`${'n'.repeat(75)} copy`);
    expect(copy.keys[0].shapes[0].id).not.toBe('t');
    expect(editor.view.value.layer).toBe(copy.id);
    expect(editor.duplicateSymbolLayer(BASE_LAYER_ID)).toBe(true);
    expect(editor.layers[1].name).toBe('Artwork copy');
  });

  it('refuses a 128th additional layer', () => {
    const definition = animated();
    definition.timeline!.layers = Array.from({ length: 127 }, (_, index) => layer(`l${index}`));
    const { editor } = setup(definition);
    expect(editor.duplicateSymbolLayer('l0')).toBe(false);
    expect(editor.status.value).toBe('Symbol layer limit reached.');
  });
});

describe('duration, button states and pivot', () => {
  it('maps button states into a short timeline and rolls back a duration that cuts a mapped state', () => {
    const { editor } = setup();
    expect(editor.setSymbolDuration(3)).toBe(false);
    expect(editor.duration).toBe(24);
    expect(editor.removeSymbolKeyframe()).toBe(true);
    editor.setFrame(11);
    expect(editor.removeSymbolKeyframe()).toBe(true);
    expect(editor.setSymbolDuration(3)).toBe(true);
    expect(editor.setButtonStateMapping(true)).toBe(true);
    expect(editor.draft.value.buttonStates).toEqual({ up: 0, over: 1, down: 2, hit: 2 });
    expect(editor.setButtonStateFrame('hit', 1)).toBe(true);
    expect(editor.draft.value.buttonStates!.hit).toBe(0);
    expect(editor.setSymbolDuration(2)).toBe(false);
    expect(editor.status.value).not.toBe('');
    expect(editor.duration).toBe(3);
    expect(editor.draft.value.buttonStates).toEqual({ up: 0, over: 1, down: 2, hit: 0 });
    expect(editor.setButtonStateMapping(false)).toBe(true);
    expect(editor.draft.value.buttonStates).toBeUndefined();
  });

  it('clamps the frame and range to a shorter duration', () => {
    const { editor } = setup();
    editor.removeSymbolKeyframe();
    editor.setFrame(11);
    editor.removeSymbolKeyframe();
    editor.setFrame(20);
    editor.setView({ from: 15, through: 22 });
    expect(editor.setSymbolDuration(8)).toBe(true);
    expect(editor.view.value).toMatchObject({ frame: 7, from: 8, through: 8 });
  });

  it('remembers and forgets the multi-frame pivot', () => {
    const { editor } = setup();
    expect(editor.rememberSymbolPivot(Number.NaN, 1)).toBe(false);
    expect(editor.rememberSymbolPivot(3, 4)).toBe(true);
    expect(editor.draft.value.multiFramePivot).toEqual({ x: 3, y: 4 });
    expect(editor.forgetSymbolPivot()).toBe(true);
    expect(editor.draft.value.multiFramePivot).toBeUndefined();
  });
});

describe('navigation and history', () => {
  it('steps between keys, clamps the frame input and selects a held exposure', () => {
    const { editor } = setup();
    editor.setFrame(99);
    expect(editor.view.value.frame).toBe(23);
    editor.stepKeyframe(-1);
    expect(editor.view.value.frame).toBe(10);
    editor.stepKeyframe(-1);
    expect(editor.view.value.frame).toBe(0);
    editor.stepKeyframe(1);
    expect(editor.view.value.frame).toBe(10);
    editor.useCurrentFrame();
    expect(editor.view.value).toMatchObject({ from: 11, through: 11 });
    editor.selectHeldExposure(BASE_LAYER_ID, 4);
    expect(editor.view.value).toMatchObject({ from: 1, through: 10 });
    editor.selectHeldExposure('top', 4);
    expect(editor.view.value).toMatchObject({ from: 1, through: 24, layer: 'top' });
  });

  it('undoes and redoes the draft with its frame and layer; an unchanged draft records no step', () => {
    const { editor } = setup();
    editor.setFrame(4);
    editor.insertSymbolKeyframe();
    editor.setFrame(9);
    expect(editor.removeSymbolKeyframe()).toBe(true);
    expect(editor.undoList.value).toHaveLength(1);
    expect(editor.undo()).toBe(true);
    expect(editor.keyFrames()).toEqual([0, 10]);
    expect(editor.view.value.frame).toBe(3);
    expect(editor.redo()).toBe(true);
    expect(editor.keyFrames()).toEqual([0, 3, 10]);
    expect(editor.view.value.frame).toBe(8);
  });

  it('keeps at most 30 undo steps after 31 edits', () => {
    const { editor } = setup();
    for (let index = 0; index < 31; index += 1) editor.rememberSymbolPivot(index, 0);
    expect(editor.undoList.value).toHaveLength(30);
    while (editor.undo());
    expect(editor.draft.value.multiFramePivot).toEqual({ x: 0, y: 0 });
  });
});

it('keeps the symbol layer list in the draft bottom first', () => {
  const { editor } = setup();
  expect(symbolLayers(editor.draft.value).map((entry) => entry.name)).toEqual(['Artwork', 'Top']);
});

describe('frame range commands', () => {
  it('duplicates the active range and selects the copy; a refused range leaves draft and view as they were', () => {
    const { editor } = setup();
    editor.setView({ from: 9, through: 12 });
    expect(editor.rangeOperation('duplicate')).toBe(true);
    expect(editor.view.value).toMatchObject({ from: 13, through: 16, frame: 12 });
    expect(editor.duration).toBe(28);
    const draft = JSON.stringify(editor.draft.value);
    editor.setView({ from: 20, through: 40 });
    const view = JSON.stringify(editor.view.value);
    expect(editor.rangeOperation('clear')).toBe(false);
    expect(editor.status.value).toBe('Choose a frame range within the symbol duration.');
    expect(JSON.stringify(editor.view.value)).toBe(view);
    expect(JSON.stringify(editor.draft.value)).toBe(draft);
  });

  it('copies the active range and inserts it; copies checked tracks and pastes them on their sources', () => {
    const { editor } = setup();
    editor.setView({ from: 11, through: 12 });
    expect(editor.copyRange(false)).toBe(true);
    expect(editor.lastCopy).toBe('single');
    expect(editor.insertCopiedFrames(3)).toBe(true);
    expect(editor.view.value).toMatchObject({ from: 3, through: 4, frame: 2 });
    expect(editor.keyFrames()).toEqual([0, 2, 4, 12]);
    editor.setView({ from: 1, through: 2 });
    expect(editor.copyRange(true, [BASE_LAYER_ID, 'top'])).toBe(true);
    expect(editor.lastCopy).toBe('tracks');
    expect(editor.trackDestinations).toEqual([BASE_LAYER_ID, 'top']);
    expect(editor.insertCopiedTracks(1)).toBe(true);
    expect(editor.duration).toBe(28);
    expect(editor.undo()).toBe(true);
    expect(editor.duration).toBe(26);
  });

  it('retimes the range and moves it to another layer', () => {
    const { editor } = setup();
    editor.setView({ from: 1, through: 12 });
    expect(editor.retimeRange(6)).toBe(true);
    expect(editor.view.value).toMatchObject({ from: 1, through: 6, frame: 5 });
    editor.addSymbolLayer();
    const added = editor.view.value.layer;
    editor.setView({ layer: BASE_LAYER_ID, from: 6, through: 7 });
    expect(editor.transferRange(20, false, [BASE_LAYER_ID], [added])).toBe(true);
    expect(editor.view.value).toMatchObject({ layer: added, from: 20, through: 21, frame: 19 });
    expect(editor.keyFrames(added)[1]).toBe(19);
    expect(editor.layers.find((entry) => entry.id === added)!.keys[1].shapes[0].id).not.toBe('b');
  });
});
