import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { Shape, SymbolDefinition } from '../document/records';
import { stillCanvas } from '../motion/fixtures/stillCanvas';
import {
  createSelectionMoveController,
  createSelectionRotationController,
  DEFAULT_SELECTION_DRAFTS,
  type SelectionControllerState,
  type SelectionDrafts,
  type SelectionMode,
} from '../motion/selectionControllers';
import { editSymbolRememberedMotion } from '../motion/symbolRememberedMotion';
import { captureSampledSymbolSelection, type SymbolSelectionSource } from './sampledSymbolSelection';
import { SYMBOL_SELECTION_MOVE_SENTENCES, resolveSymbolSelection, symbolGestureContext, symbolSelectionEdit } from './sampledSymbolSelectionDrag';

/** The square "sq" and the group "g" (members "g1", "g2") move 90 units right over frames 0–9, remembered. */
function squareAndPair(): SymbolDefinition {
  const at = (dx: number): Shape[] => [rectangle('sq', { x: dx }), rectangle('g1', { x: dx, y: 20, groups: ['g'] }), rectangle('g2', { x: dx + 10, y: 20, groups: ['g'] })];
  const source: SymbolDefinition = { id: 'walker', name: 'Walker', width: 100, height: 50, shapes: at(0), timeline: { duration: 10, keys: [{ frame: 9, shapes: at(90) }] } };
  return editSymbolRememberedMotion(source, ['@base'], 0, 9, 'create', { options: { affine: true } });
}

const both = [
  { layerId: '@base', shapeId: 'sq' },
  { layerId: '@base', shapeId: 'g1' },
];

function capture() {
  const definition = squareAndPair();
  const source: SymbolSelectionSource = { definition, symbols: [definition], assets: [], revision: 0, frame: 4 };
  return captureSampledSymbolSelection(() => source);
}

/**
 * A drag rig on the 540 × 330 symbol stage (zoom 5, origin 20, 20) over the fixture at frame 4, where "sq" covers
 * 40–50 × 0–10 (canvas 220–270 × 20–70) and the rotation pivot of both units is (50, 15) (canvas 270, 95).
 */
function rig(mode: SelectionMode, author = false) {
  const selection = capture();
  let mode_counter = 0;
  const box = { left: 0, top: 0, width: 540, height: 330 };
  const units = { current: both };
  const state = { drafts: { ...DEFAULT_SELECTION_DRAFTS } as SelectionDrafts, errors: [] as string[], published: 0 };
  const context = symbolGestureContext({ selection, mode: () => mode_counter, source: () => {} });
  const resolution = resolveSymbolSelection(selection, both, mode, () => ({ units: both, mode }));
  const read = (): SelectionControllerState => ({
    context,
    mode: { mode, drag: true, author },
    units: units.current,
    choices: selection.choices,
    drafts: state.drafts,
    resolution,
    revision: 0,
    topmostAt: () => ({ layerId: '@base', shapeId: 'sq' }),
  });
  const options = {
    canvas: stillCanvas(box),
    view: () => ({ origin: { x: 20, y: 20 }, zoom: 5, width: 540, height: 330 }),
    state: read,
    draft: (values: Partial<SelectionDrafts>) => void (state.drafts = { ...state.drafts, ...values }),
    preview: () => {},
    active: () => {},
    error: (message: string) => void state.errors.push(message),
    publish: () => void (state.published += 1),
    requestFrame: () => 0,
    cancelFrame: () => {},
  };
  const controller = mode === 'move' ? createSelectionMoveController({ ...options, sentences: SYMBOL_SELECTION_MOVE_SENTENCES }) : createSelectionRotationController(options);
  return { controller, state, box, units, bumpMode: () => (mode_counter += 1) };
}

type Rig = ReturnType<typeof rig>;

const at = (clientX: number, clientY: number) => ({ pointerId: 1, pointerType: 'mouse', button: 0, clientX, clientY, shiftKey: false });

describe('selection drags on the sampled symbol stage', () => {
  it('turns the knob a quarter turn about the joint pivot and authors the rotation on release', () => {
    const { controller, state } = rig('rotation', true);
    expect(controller.down(at(270, 63))).toBe(true);
    controller.move(at(290, 70));
    controller.up(at(302, 95));
    expect(state.errors).toEqual([]);
    expect(state.drafts.rotation).toBeCloseTo(90, 9);
    expect(state.published).toBe(1);
  });

  it('adds the translation of the picked artwork to the offsets in document units', () => {
    const { controller, state } = rig('move');
    controller.down(at(245, 45));
    controller.move(at(270, 35));
    controller.up(at(270, 35));
    expect([state.drafts.offsetX, state.drafts.offsetY, state.published, state.errors]).toEqual([5, -2, 0, []]);
  });

  const faults: [string, (r: Rig) => void, 'down' | 'move' | 'nan' | 'far', string][] = [
    ['a canvas without size', (r) => void (r.box.width = 0), 'down', 'Invalid sampled symbol selection view.'],
    ['a canvas moved during the drag', (r) => void (r.box.left = 3), 'move', 'The original sampled symbol selection view changed.'],
    ['a unit unticked during the drag', (r) => void (r.units.current = [both[0]]), 'move', 'The original sampled symbol selection or canvas inputs changed.'],
    ['a pointer that is not a number', () => {}, 'nan', 'Invalid sampled symbol selection pointer.'],
    ['an offset past finite numbers', (r) => void (r.state.drafts.offsetX = Number.MAX_VALUE), 'far', 'Invalid sampled symbol selection drag offset.'],
    ['a switch of the editing mode', (r) => void r.bumpMode(), 'down', 'The sampled symbol selection target was superseded.'],
  ];
  it.each(faults)('words the translation drag for symbols: %s', (_name, fault, when, message) => {
    const r = rig('move');
    if (when === 'down' || when === 'far') fault(r);
    r.controller.down(at(245, 45));
    if (when === 'move') fault(r);
    const x = when === 'nan' ? NaN : when === 'far' ? 1e305 : 260;
    r.controller.move(at(x, 45));
    expect(r.state.errors).toEqual([message]);
    expect(r.state.published).toBe(0);
  });
});

describe('the gesture context of a symbol selection', () => {
  it.each([
    ['a disposed capture', { dispose: true, mode: 0, source: () => {} }, 'The sampled symbol selection capture or view changed.'],
    ['a switched editing mode', { dispose: false, mode: 1, source: () => {} }, 'The sampled symbol selection target was superseded.'],
    [
      'a changed draft',
      {
        dispose: false,
        mode: 0,
        source: () => {
          throw new Error('The original isolated selection source changed.');
        },
      },
      'The sampled symbol selection target changed.',
    ],
  ])('refuses %s', (_name, fault, message) => {
    const selection = capture();
    let mode = 0;
    const context = symbolGestureContext({ selection, mode: () => mode, source: fault.source });
    if (fault.dispose) selection.dispose();
    mode = fault.mode;
    expect(() => context.validate()).toThrow(message);
  });
});

describe('resolving the ticked units of a symbol', () => {
  it('gives scale and skew the joint box of every member and the others none', () => {
    const selection = capture();
    const current = (mode: SelectionMode) => () => ({ units: both, mode });
    expect(resolveSymbolSelection(selection, both, 'scale', current('scale')).box).toEqual({ left: 40, top: 0, right: 60, bottom: 30 });
    expect(resolveSymbolSelection(selection, both, 'move', current('move')).box).toBeNull();
    expect(resolveSymbolSelection(selection, both, 'move', current('move')).members).toHaveLength(3);
  });

  it('refuses a mode switched while the units resolve', () => {
    const selection = capture();
    expect(() => resolveSymbolSelection(selection, both, 'rotation', () => ({ units: both, mode: 'skew' }))).toThrow('The sampled symbol selection changed.');
  });

  it.each([
    ['move', { kind: 'translation', offset: { x: 3, y: 4 } }],
    ['rotation', { kind: 'rotation', degrees: 30 }],
    ['scale', { kind: 'scale', x: 1.5, y: 0.5 }],
    ['skew', { kind: 'skew', axis: 'y', degrees: 12 }],
  ] as const)('asks the %s mode for its own drafts', (mode, edit) => {
    const drafts: SelectionDrafts = { skewAxis: 'y', skewDegrees: 12, scaleX: 150, scaleY: 50, rotation: 30, offsetX: 3, offsetY: 4 };
    expect(symbolSelectionEdit(mode, drafts)).toEqual(edit);
  });
});
