import { describe, expect, it } from 'vitest';
import { poseStep, restoredPoseDrafts } from './sampledHandleGestures';
import type { SampledPoseDrafts } from './sampledPoseCommands';

/** A press at client (200, 100) on a 400 × 400 canvas box drawn at half size on screen, zoom 2, origin (100, 100). */
const press = (groups: boolean) => ({
  x: 200,
  y: 100,
  scale: 2,
  groups,
  stageView: { origin: { x: 100, y: 100 }, zoom: 2, width: 400, height: 400, left: 0, top: 0, cssWidth: 200, cssHeight: 200 },
});
const at = (clientX: number, clientY: number, shiftKey = false) => ({ clientX, clientY, shiftKey });

describe('pose drag steps', () => {
  it.each([
    ['a root move follows the pointer in document units at the press zoom', false, at(210, 96), { x: 5 + 5, y: 1 - 2 }, true],
    ['a group move counts canvas pixels of the drawn box', true, at(210, 96), { x: 5 + 10, y: 1 - 4 }, true],
    ['Shift keeps a group move on its larger axis', true, at(210, 96, true), { x: 5 + 10, y: 1 }, true],
    ['a move back to the press changes nothing', false, at(200, 100), { x: 5, y: 1 }, false],
  ] as const)('%s', (_name, groups, event, values, changed) => {
    expect(poseStep(press(groups), { kind: 'move', offsetX: 5, offsetY: 1 }, event, 0)).toEqual({ values, part: { kind: 'move', offsetX: 5, offsetY: 1 }, changed });
  });

  it('refuses a move the pointer cannot give a finite offset', () => {
    expect(() => poseStep({ ...press(false), scale: 0 }, { kind: 'move', offsetX: 0, offsetY: 0 }, at(210, 100), 0)).toThrow('Invalid translation preview request.');
  });

  it('a scale handle writes percentages of its factors from the pivot', () => {
    // Client (250, 100) is document (200, 50); the handle pressed at (150, 50) about the pivot (100, 50) doubles the width.
    const part = { kind: 'scale' as const, handle: 'scale-e' as const, pivot: { x: 100, y: 50 }, press: { x: 150, y: 50 }, factors: { x: 1, y: 1 } };
    expect(poseStep(press(false), part, at(250, 100), 0)).toEqual({ values: { sx: 200, sy: 100 }, part: { ...part, factors: { x: 2, y: 1 } }, changed: true });
  });

  it('a rotation with the pointer on the pivot answers nothing', () => {
    // Client (200, 100) is document (150, 50).
    expect(poseStep(press(false), { kind: 'rotation', pivot: { x: 150, y: 50 }, last: 0, total: 0, degrees: 0 }, at(200, 100), 0)).toBeNull();
  });
});

describe('drafts a cancelled pose drag puts back', () => {
  const before: SampledPoseDrafts = { x: 1, y: 2, angle: 0, sx: 100, sy: 100, skewAxis: 'x', skewAngle: 0 };
  const gesture = { written: { x: 11, y: 12 }, before, beforeRevisions: { x: 3, y: 3, angle: 0, sx: 0, sy: 0, skewAxis: 0, skewAngle: 0 } };
  it.each([
    ['both drafts as the drag left them come back', { x: 11, y: 12 }, { x: 3, y: 3 }, { back: { x: 1, y: 2 }, all: true }],
    ['a draft typed into since stays', { x: 11, y: 12 }, { x: 4, y: 3 }, { back: { y: 2 }, all: false }],
    ['a draft changed since stays', { x: 11, y: 30 }, { x: 3, y: 3 }, { back: { x: 1 }, all: false }],
  ])('%s', (_name, now, revisions, expected) => {
    expect(restoredPoseDrafts(gesture, { ...before, ...now }, { ...gesture.beforeRevisions, ...revisions })).toEqual(expected);
  });
});
