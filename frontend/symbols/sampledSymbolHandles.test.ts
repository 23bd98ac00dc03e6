import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import { DEFAULT_POSE, sampledStageView, type PoseDrafts } from './sampledSymbolView';
import { offsetDragDrafts, poseDragDrafts, poseFrame, poseHandleAt, poseHandles, poseLeftUnchanged, shearedPoseBox, startRotation, type PoseHandleOptions } from './sampledSymbolHandles';

// A 100 × 50 symbol shown at half size (270 × 165): zoom 5, so a symbol point p sits at 10 + 2.5·p element pixels.
// The picked rectangle spans (20, 10)–(60, 30) with its pivot at the centre (40, 20), element (110, 60).
const view = sampledStageView({ width: 100, height: 50 }, 270, 165);
const frame = poseFrame([rectangle('r', { x: 20, y: 10, width: 40, height: 20 })])!;
const all: PoseHandleOptions = { rotation: true, scale: true, skew: false };
const el = (x: number, y: number) => ({ x: 10 + 2.5 * x, y: 10 + 2.5 * y });

const handleAt = (drafts: Partial<PoseDrafts>, options: PoseHandleOptions, id: string) => {
  const found = poseHandles(view, frame, { ...DEFAULT_POSE, ...drafts }, options).find((handle) => handle.id === id);
  return found && { x: Number(found.point.x.toFixed(6)), y: Number(found.point.y.toFixed(6)) };
};

describe('sampled symbol pose handles on the canvas', () => {
  it.each<[string, Partial<PoseDrafts>, PoseHandleOptions, string, { x: number; y: number } | undefined]>([
    ['a corner sits on the box', {}, all, 'se', el(60, 30)],
    ['an edge handle follows the drafted factor', { scaleX: 150 }, all, 'scale-e', el(70, 20)],
    ['the knob sits 32 pixels above the pivot', {}, all, 'rotate', { x: 110, y: 28 }],
    ['the knob turns with the drafted angle', { degrees: 90 }, all, 'rotate', { x: 142, y: 60 }],
    ['a diamond follows the drafted shear', { axis: 'x', skew: 45 }, { rotation: false, scale: false, skew: true }, 'skew-s', el(50, 30)],
    ['skew handles hide the scale handles', {}, { rotation: true, scale: true, skew: true }, 'se', undefined],
    ['skew handles hide the knob', {}, { rotation: true, scale: true, skew: true }, 'rotate', undefined],
    ['hidden scale handles are not offered', {}, { rotation: true, scale: false, skew: false }, 'se', undefined],
  ])('%s', (_name, drafts, options, id, expected) => {
    expect(handleAt(drafts, options, id)).toEqual(expected);
  });

  it.each<[string, { x: number; y: number }, string | null]>([
    ['a press 9 pixels off a corner takes it', { x: 169, y: 85 }, 'se'],
    ['a press on the knob takes it', { x: 111, y: 21 }, 'rotate'],
    ['a press between the top edge handle and the knob takes the scale handle', { x: 110, y: 31 }, 'scale-n'],
    ['a press inside the box away from every handle takes none', { x: 90, y: 50 }, null],
  ])('%s', (_name, press, expected) => {
    expect(poseHandleAt(poseHandles(view, frame, DEFAULT_POSE, all), press)?.id ?? null).toBe(expected);
  });
});

describe('sampled symbol pose drags', () => {
  const handle = (id: string, drafts: Partial<PoseDrafts> = {}, options: PoseHandleOptions = all) => poseHandles(view, frame, { ...DEFAULT_POSE, ...drafts }, options).find((h) => h.id === id)!;
  const skewing: PoseHandleOptions = { rotation: false, scale: false, skew: true };
  /** Presses `id` at `press` (symbol units) with the drafts, moves through `path` (element pixels) and answers the last drafts. */
  const drag = (id: string, press: { x: number; y: number }, path: { x: number; y: number }[], shift: boolean, drafts: Partial<PoseDrafts> = {}, options = all) => {
    const before = { ...DEFAULT_POSE, ...drafts };
    const start = { handle: handle(id, drafts, options), pivot: frame.pivot, press, before };
    const track = { current: startRotation(start) };
    let last = before;
    for (const point of path) last = poseDragDrafts(view, start, point, shift, track);
    return last;
  };

  it.each<[string, string, { x: number; y: number }, { x: number; y: number }[], boolean, Partial<PoseDrafts>, PoseHandleOptions, Partial<PoseDrafts>]>([
    ['a quarter turn of the knob', 'rotate', { x: 40, y: 7.2 }, [el(52.8, 20)], false, {}, all, { degrees: 90 }],
    ['the knob keeps counting past a full turn; Shift rounds 365° to 360°', 'rotate', { x: 40, y: 7.2 }, [el(50, 20), el(40, 30), el(30, 20), el(40, 10), el(40 + 10 * 0.0874887, 20 - 10 * 0.9961947)], true, {}, all, { degrees: 360 }],
    ['an edge handle scales its own axis', 'scale-e', { x: 60, y: 20 }, [el(70, 20)], false, {}, all, { scaleX: 150, scaleY: 100 }],
    ['a corner with Shift takes the larger factor on both axes', 'se', { x: 60, y: 30 }, [el(80, 35)], true, {}, all, { scaleX: 200, scaleY: 200 }],
    ['a scale drag multiplies the drafted factors', 'scale-e', { x: 80, y: 20 }, [el(60, 20)], false, { scaleX: 200 }, all, { scaleX: 100 }],
    ['the bottom diamond shears along x', 'skew-s', { x: 40, y: 30 }, [el(50, 30)], false, {}, skewing, { axis: 'x', skew: 45 }],
    ['a side diamond shears along y', 'skew-e', { x: 60, y: 20 }, [el(60, 40)], false, {}, skewing, { axis: 'y', skew: 45 }],
    ['dragging a sheared diamond back undoes the drafted shear', 'skew-s', { x: 50, y: 30 }, [el(40, 30)], false, { axis: 'x', skew: 45 }, skewing, { axis: 'x', skew: 0 }],
  ])('%s', (_name, id, press, path, shift, drafts, options, expected) => {
    const result = drag(id, press, path, shift, drafts, options);
    for (const [field, value] of Object.entries(expected)) {
      if (typeof value === 'number') expect(result[field as keyof PoseDrafts] as number).toBeCloseTo(value, 6);
      else expect(result[field as keyof PoseDrafts]).toBe(value);
    }
  });

  it.each<[string, string, { x: number; y: number }, { x: number; y: number }[], boolean, PoseHandleOptions, string]>([
    ['the pointer on the pivot', 'rotate', { x: 40, y: 7.2 }, [el(40, 20)], false, all, 'Rotation pointer is at its pivot.'],
    ['a shear that Shift rounds to 90°', 'skew-s', { x: 40, y: 30 }, [el(40 + 10 * 11.43, 30)], true, skewing, 'Skew cannot reach 90 degrees.'],
  ])('refuses %s', (_name, id, press, path, shift, options, message) => {
    expect(() => drag(id, press, path, shift, {}, options)).toThrow(message);
  });
});

describe('sampled symbol pose drags', () => {
  it.each<[string, 'rotate' | 'scale' | 'skew', Partial<PoseDrafts>, boolean]>([
    ['no turn', 'rotate', { degrees: 0 }, true],
    ['a whole turn', 'rotate', { degrees: -720 }, true],
    ['a quarter turn', 'rotate', { degrees: 90 }, false],
    ['both factors at 100 %', 'scale', { scaleX: 100, scaleY: 100 }, true],
    ['one factor changed', 'scale', { scaleX: 100, scaleY: 50 }, false],
    ['a half-turn of shear', 'skew', { skew: 180 }, true],
    ['some shear', 'skew', { skew: 30 }, false],
  ])('%s leaves the pose unchanged: %s', (_name, edit, drafts, expected) => {
    expect(poseLeftUnchanged(edit, { ...DEFAULT_POSE, ...drafts })).toBe(expected);
  });

  // At this view 2.5 element pixels are one symbol unit.
  it.each<[string, { x: number; y: number }, boolean, Partial<PoseDrafts>]>([
    ['adds the move in symbol units', { x: 25, y: -5 }, false, { x: 13, y: 1 }],
    ['keeps only the wider move with Shift', { x: 25, y: -5 }, true, { x: 13, y: 3 }],
    ['keeps only the taller move with Shift', { x: 5, y: -50 }, true, { x: 3, y: -17 }],
  ])('an offset drag %s', (_name, to, shift, expected) => {
    const before = { ...DEFAULT_POSE, x: 3, y: 3, degrees: 45 };
    expect(offsetDragDrafts(view, before, { x: 0, y: 0 }, to, shift)).toEqual({ ...before, ...expected });
  });

  it('refuses an offset drag past finite coordinates', () => {
    expect(() => offsetDragDrafts(view, { ...DEFAULT_POSE, x: Number.MAX_VALUE }, { x: 0, y: 0 }, { x: Number.MAX_VALUE, y: 0 }, false)).toThrow('Drag offsets exceed finite coordinates.');
  });

  it.each<[string, Partial<PoseDrafts>, { x: number; y: number }[]]>([
    ['no shear leaves the box', {}, [el(20, 10), el(60, 10), el(60, 30), el(20, 30)]],
    ['a half-turn shears nothing', { skew: 180 }, [el(20, 10), el(60, 10), el(60, 30), el(20, 30)]],
    ['45° along x slides the top left and the bottom right', { axis: 'x', skew: 45 }, [el(10, 10), el(50, 10), el(70, 30), el(30, 30)]],
  ])('the sheared box: %s', (_name, drafts, expected) => {
    const corners = shearedPoseBox(view, frame, { ...DEFAULT_POSE, ...drafts });
    expect(corners.map((corner) => ({ x: Number(corner.x.toFixed(6)), y: Number(corner.y.toFixed(6)) }))).toEqual(expected);
  });
});
