import { describe, expect, it } from 'vitest';
import { cloneJson } from '../base/plainData';
import { rectangle } from '../document/fixtures/fixtures';
import { createProject } from '../document/project';
import type { SymbolDefinition } from '../document/records';
import { symbolLayers } from '../document/symbols';
import type { MotionPanelFields } from '../timeline/motionPanelCommands';
import { SymbolMotionControls, symbolPathEndpoints, symbolStageBox, symbolStageOverlay, type MotionControlsBlockers, type SymbolMotionButton } from './symbolMotionControls';
import { writeSymbolDefinitions } from './symbolModel';
import { SymbolTimelineDraft } from './symbolTimelineDraft';

/** "a" on the base layer at x 0 on frame 0, x 80 on frame 8 and x 160 on frame 16 of a 20-frame symbol. */
function keyed(): SymbolDefinition {
  return {
    id: 'hop',
    name: 'Hop',
    width: 100,
    height: 50,
    shapes: [rectangle('a')],
    timeline: { duration: 20, keys: [8, 16].map((frame) => ({ frame, shapes: [rectangle('a', { x: frame * 10 })] })) },
  };
}

function setup(definition = keyed(), from = 1, through = 9) {
  const project = createProject();
  project.symbols = [definition];
  let validations = 0;
  const hooks = { onValidate: () => {} };
  const draft = new SymbolTimelineDraft(
    {
      symbols: () => project.symbols!,
      assets: () => project.assets,
      validate: (candidate) => {
        validations += 1;
        hooks.onValidate();
        writeSymbolDefinitions(cloneJson(project), [[candidate.id, candidate]]);
      },
    },
    definition,
  );
  draft.setView({ from, through });
  const blockers: MotionControlsBlockers = { playing: false, artworkEditing: false, buttonTest: false, gesture: false, sampledStage: false, previewPreparing: false };
  const page = new EventTarget() as unknown as Document;
  const controls = new SymbolMotionControls({ draft, blockers: () => blockers, page });
  return { draft, controls, blockers, page, hooks, validations: () => validations };
}

const spans = (draft: SymbolTimelineDraft) => (draft.draft.value.timeline!.motionSpans ?? []).map((span) => [span.start, span.end]);
const baseKeys = (draft: SymbolTimelineDraft) => symbolLayers(draft.draft.value)[0].keys.map((key) => key.frame);

describe('symbol motion controls on the common road', () => {
  it('generates editable in-betweens on the active layer', () => {
    const { draft, controls } = setup();
    expect(controls.run('generate')).toBe(true);
    expect(baseKeys(draft)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 16]);
    expect(spans(draft)).toEqual([]);
  });

  it('creates remembered motion and retimes it so that Through follows the new count', () => {
    const { draft, controls } = setup(keyed(), 3, 9);
    draft.setView({ from: 1, through: 9 });
    expect(controls.run('create')).toBe(true);
    expect(spans(draft)).toEqual([[0, 8]]);
    draft.setView({ from: 1, through: 9 });
    controls.fields.retimeFrames = 9;
    expect(controls.run('retime')).toBe(true);
    expect(draft.view.value.through).toBe(9);
    expect(spans(draft)).toEqual([[0, 8]]);
  });

  it('after retiming with count 9 from frame 3, Through becomes 11', () => {
    const definition = keyed();
    definition.timeline!.keys = [{ frame: 2, shapes: [rectangle('a', { x: 20 })] }, { frame: 8, shapes: [rectangle('a', { x: 80 })] }];
    const { draft, controls } = setup(definition, 3, 9);
    expect(controls.run('create')).toBe(true);
    controls.fields.retimeFrames = 9;
    expect(controls.run('retime')).toBe(true);
    expect(draft.view.value).toMatchObject({ from: 3, through: 11 });
  });

  type Fields = MotionPanelFields;
  const refusals: [string, (fields: Fields) => void, SymbolMotionButton, string][] = [
    ['remembering a path that is not set', (f) => void (f.rememberPath = true), 'create', 'Enable a motion path before remembering it.'],
    ['applying a path that is not set', () => {}, 'path', 'Enable a motion path before applying it.'],
    ['cut frames with a letter', (f) => void (f.cutFrames = '5x'), 'subdivide', 'Enter increasing whole frame numbers separated by commas.'],
  ];
  it.each(refusals)('refuses %s and keeps the draft', (_name, change, button, message) => {
    const { draft, controls } = setup();
    change(controls.fields);
    const before = JSON.stringify(draft.draft.value);
    expect(controls.run(button)).toBe(false);
    expect(draft.status.value).toBe(message);
    expect(JSON.stringify(draft.draft.value)).toBe(before);
  });

  it('moves a span to the destination frame, and the range follows it', () => {
    const definition = keyed();
    definition.timeline!.duration = 30;
    definition.timeline!.keys.push({ frame: 18, shapes: [] });
    const { draft, controls } = setup(definition, 9, 17);
    expect(controls.run('create')).toBe(true);
    draft.setView({ from: 9, through: 17 });
    controls.fields.destinationFrame = 21;
    expect(controls.run('move')).toBe(true);
    expect(spans(draft)).toEqual([[20, 28]]);
    expect(draft.view.value).toMatchObject({ from: 21, through: 29 });
  });
});

describe('guarded symbol motion edits', () => {
  function remembered(): ReturnType<typeof setup> {
    const context = setup(keyed(), 1, 9);
    context.controls.run('create');
    context.draft.setView({ from: 1, through: 9 });
    return context;
  }

  it('sets and removes a property key as one local undo step each, removal sending null', () => {
    const { draft, controls } = remembered();
    const steps = draft.undoList.value.length;
    expect(controls.propertyKey({ property: 'X position', frame: 5, value: 10 })).toBe(true);
    expect(draft.draft.value.timeline!.motionSpans![0].xKeys).toHaveLength(1);
    expect(controls.propertyKey({ property: 'X position', frame: 5, value: null })).toBe(true);
    expect(draft.draft.value.timeline!.motionSpans![0].xKeys ?? []).toHaveLength(0);
    expect(draft.undoList.value.length).toBe(steps + 2);
    expect(draft.redoList.value).toHaveLength(0);
  });

  it('applies and removes an opacity easing override', () => {
    const { draft, controls } = remembered();
    expect(controls.opacityEasing('in')).toBe(true);
    expect(draft.draft.value.timeline!.motionSpans![0].opacityEase).toBeDefined();
    expect(controls.opacityEasing(null)).toBe(true);
    expect(draft.draft.value.timeline!.motionSpans![0].opacityEase).toBeUndefined();
  });

  it.each([['playing'], ['sampledStage'], ['previewPreparing'], ['gesture']] as const)('does not start while %s', (blocker) => {
    const { draft, controls, blockers } = remembered();
    blockers[blocker] = true;
    const before = draft.draft.value;
    expect(controls.opacityEasing('in')).toBe(false);
    expect(draft.draft.value).toBe(before);
  });

  it('typing in the dialog while a separate-paint creation runs fails it', () => {
    const { draft, controls, page, hooks } = setup(keyed(), 1, 9);
    controls.fields.separatePaint = true;
    controls.fields.remembered.flags.paint = true;
    hooks.onValidate = () => void page.dispatchEvent(new Event('input'));
    expect(controls.run('create')).toBe(false);
    expect(draft.status.value).toBe('Remembered creation inputs changed. Try again.');
    expect(spans(draft)).toEqual([]);
    hooks.onValidate = () => {};
    expect(controls.run('create')).toBe(true);
    expect(draft.draft.value.timeline!.motionSpans![0].paintEase).toBe('linear');
  });
});

describe('shared symbol endpoints', () => {
  it('is offered only at a key shared by two remembered spans with picked artwork, and rotates it there', () => {
    const { draft, controls } = setup(keyed(), 1, 9);
    controls.run('create');
    draft.setView({ from: 9, through: 17 });
    controls.run('create');
    draft.setView({ frame: 8 });
    expect(controls.sharedEndpointOffered()).toBe(false);
    controls.sharedSelection = ['a'];
    expect(controls.sharedEndpointOffered()).toBe(true);
    expect(controls.sharedEndpoint({ kind: 'rotate', degrees: 90 })).toBe(true);
    expect(symbolLayers(draft.draft.value)[0].keys.find((key) => key.frame === 8)!.shapes[0].rotation).toBe(90);
    expect(spans(draft)).toEqual([[0, 8], [8, 16]]);
    draft.setView({ frame: 4 });
    expect(controls.sharedEndpoint({ kind: 'scale', x: 200, y: 100 })).toBe(false);
  });
});

describe('symbol stage overlays', () => {
  const shape = rectangle('s');
  it.each([
    ['node hints take priority over the path', { hintsOnStage: true, pathOnStage: true, path: {}, start: shape, end: shape }, 'hints'],
    ['the path with a path and both first items', { hintsOnStage: false, pathOnStage: true, path: {}, start: shape, end: shape }, 'path'],
    ['no path editor without an end item', { hintsOnStage: false, pathOnStage: true, path: {}, start: shape }, undefined],
    ['no path editor without a path', { hintsOnStage: false, pathOnStage: true, path: undefined, start: shape, end: shape }, undefined],
  ])('%s', (_name, state, overlay) => {
    expect(symbolStageOverlay({ playing: false, ...state })).toBe(overlay);
    expect(symbolStageOverlay({ ...state, playing: true })).toBeUndefined();
  });

  it('maps the preview canvas into symbol units and scales with the measured width', () => {
    expect(symbolStageBox(2)).toEqual({ box: { x: -10, y: -10, width: 270, height: 165 }, scale: 2 });
    expect(symbolStageBox(2, 270).scale).toBe(1);
  });

  it('gives the path control the first items of the keys at From and Through and the exposed artwork as guides', () => {
    const { draft } = setup(keyed(), 1, 9);
    draft.setView({ frame: 10 });
    const endpoints = symbolPathEndpoints(draft);
    expect([endpoints.start?.x, endpoints.end?.x, endpoints.startItems.length, endpoints.endItems.length]).toEqual([0, 80, 1, 1]);
    expect(endpoints.guides.map((guide) => guide.x)).toEqual([80]);
    draft.setView({ through: 10 });
    expect(symbolPathEndpoints(draft).endItems).toEqual([]);
  });
});
