import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import type { LiveHandleContext } from './liveHandleTypes';
import { HANDLE_FAMILIES } from './handleFamily';
import { readHandleInputs, readStageView } from './handleInputs';
import { dragTarget, pressOnHandle } from './handlePointer';

const context: LiveHandleContext = { readSource: () => ({ project: {} as Project, revision: 0, frame: 0 }), validate: () => undefined };
const curvePick = { layerId: 'layer', spanId: 'span', shapeId: 'shape', role: 'outgoing' };
const tangentPick = { layerId: 'layer', spanId: 'span', shapeId: 'shape', waypointIndex: 1, role: 'outgoing' };
const curve = { context, pick: curvePick, target: { x: 1, y: 2 }, revision: 0, enabled: true, policy: 0, authoring: false, authoringPolicy: 0, preview: null };
const tangent = { ...curve, pick: tangentPick, alignedAuthoring: false, alignedAuthoringPolicy: 0, coupling: 'aligned', couplingRevision: 3 };

describe('reading a live handle panel inputs', () => {
  it('reads the coupling of the tangent families and leaves the others independent', () => {
    expect(readHandleInputs(curve, HANDLE_FAMILIES.root)).toMatchObject({ coupling: 'independent', couplingRevision: 0, alignedAuthoring: false });
    expect(readHandleInputs(tangent, HANDLE_FAMILIES.waypointTangent)).toMatchObject({ coupling: 'aligned', couplingRevision: 3 });
    const { coupling: _coupling, couplingRevision: _revision, ...independent } = tangent;
    expect(readHandleInputs(independent, HANDLE_FAMILIES.waypointTangent)).toMatchObject({ coupling: 'independent', couplingRevision: 0 });
  });

  it('reads the independent group release opt-in under its own keys', () => {
    const { authoring: _a, authoringPolicy: _p, ...rest } = curve;
    const record = { ...rest, pick: { layerId: 'layer', spanId: 'span', groupId: 'group', role: 'incoming' }, independentAuthoring: true, independentAuthoringPolicy: 4 };
    expect(readHandleInputs(record, HANDLE_FAMILIES.independentGroup)).toMatchObject({ authoring: true, authoringPolicy: 4 });
  });

  const withAccessor = Object.defineProperty({ ...curve }, 'revision', { get: () => 0, enumerable: true });
  it.each([
    ['no record', null, 'Choose original live curve inputs.'],
    ['an accessor field', withAccessor, 'Live curve inputs require original enumerable data fields.'],
    ['a counter that is not a count', { ...curve, authoringPolicy: undefined }, 'Choose finite original live curve inputs and policy revisions.'],
    ['a release opt-in half given', (({ authoringPolicy: _p, ...rest }) => rest)(curve), 'Choose an explicit root authoring policy pair.'],
    ['a pick with another key', { ...curve, pick: { ...curvePick, extra: 'x' } }, 'Choose finite original live curve inputs and policy revisions.'],
    ['an empty pick key', { ...curve, pick: { ...curvePick, role: '' } }, 'Choose finite original live curve inputs and policy revisions.'],
    ['a target off the plane', { ...curve, target: { x: Number.NaN, y: 0 } }, 'Choose finite original live curve inputs and policy revisions.'],
    ['a negative revision', { ...curve, revision: -1 }, 'Choose finite original live curve inputs and policy revisions.'],
    ['source callbacks missing', { ...curve, context: { readSource: (): undefined => undefined } }, 'Choose original live curve source callbacks.'],
  ])('refuses %s', (_name, record, sentence) => {
    expect(() => readHandleInputs(record, HANDLE_FAMILIES.root)).toThrow(sentence);
  });

  it.each([
    ['another coupling', { ...tangent, coupling: 'free' }, 'Choose finite original waypoint handle inputs and policy revisions.'],
    ['a coupling without its revision', (({ couplingRevision: _r, ...rest }) => rest)(tangent), 'Choose an explicit waypoint handle coupling/revision pair.'],
    ['an aligned release opt-in half given', (({ alignedAuthoringPolicy: _r, ...rest }) => rest)(tangent), 'Choose an explicit aligned waypoint authoring policy pair.'],
    ['a fractional waypoint index', { ...tangent, pick: { ...tangentPick, waypointIndex: 1.5 } }, 'Choose finite original waypoint handle inputs and policy revisions.'],
  ])('refuses a tangent family %s', (_name, record, sentence) => {
    expect(() => readHandleInputs(record, HANDLE_FAMILIES.waypointTangent)).toThrow(sentence);
  });
});

// A 400 x 200 canvas at zoom 2 in a 400 x 200 CSS-pixel box at (10, 20): one document unit is two CSS pixels.
const view = { origin: { x: 0, y: 0 }, zoom: 2, width: 400, height: 200, left: 10, top: 20, cssWidth: 400, cssHeight: 200 };

describe('the stage view and pointer of a handle drag', () => {
  it('reads the view over the canvas box and refuses a view without size', () => {
    expect(readStageView({ origin: { x: 0, y: 0 }, zoom: 2, width: 400, height: 200 }, { left: 10, top: 20, width: 400, height: 200 }, 'live curve')).toEqual(view);
    expect(() => readStageView({ origin: { x: 0, y: 0 }, zoom: 2, width: 400, height: 200 }, { left: 10, top: 20, width: 0, height: 200 }, 'live curve')).toThrow('Invalid live curve canvas view.');
  });

  it.each([
    ['on the handle', 0, 0, true],
    ['at the press radius', 9, 0, true],
    ['just outside it', 7, 7, false],
  ])('a press %s', (_name, dx, dy, hit) => {
    const handle = { x: 30, y: 40 };
    expect(pressOnHandle(view, handle, 10 + 30 * 2 + dx, 20 + 40 * 2 + dy)).toBe(hit);
  });

  it.each([
    ['follows the pointer in stage units', false, { x: 20, y: 8 }, { x: 15, y: 14 }],
    ['with Shift keeps the larger move', true, { x: 20, y: 8 }, { x: 15, y: 10 }],
    ['with Shift keeps a vertical move', true, { x: 2, y: -8 }, { x: 5, y: 6 }],
  ])('a drag %s', (_name, shiftKey, moved, expected) => {
    const start = { x: 100, y: 100 };
    expect(dragTarget(view, start, { x: 5, y: 10 }, { clientX: start.x + moved.x, clientY: start.y + moved.y, shiftKey })).toEqual(expected);
  });

  it('answers no target for a move that overflows', () => {
    expect(dragTarget(view, { x: 0, y: 0 }, { x: Number.MAX_VALUE, y: 0 }, { clientX: Number.MAX_VALUE, clientY: 0 })).toBeNull();
  });
});
