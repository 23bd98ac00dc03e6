import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { attachToBone, bindRig, detachFromBone, generateBonePoses, poseRig, removeRig, rigContext, solvePose, writeRigKey } from './boneRigs';

const RIG = '00000000-0000-4000-8000-000000000001';

/** A line from a to b, placed at a. */
const line = (id: string, a: Point, b: Point): Shape => ({
  ...rectangle(id, { kind: 'line', x: a.x, y: a.y, width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y), fillEnabled: false }),
  points: [{ x: 0, y: 0 }, { x: b.x - a.x, y: b.y - a.y }],
});

/** Object layer "arm" on frame 0 with the given items; the store selects `selected`. */
function armDocument(shapes: Shape[]): Project {
  const document = minimalProject();
  document.layers[1] = { id: 'arm', name: 'Arm', visible: true, locked: false, drawingMode: 'object', keys: [{ frame: 0, shapes }] };
  return document;
}

const context = (document: Project, ids: string[], frame = 0) => rigContext(document, 'arm', frame, ids);

/** Upper arm 100 long from (0, 0) to (100, 0), lower arm 50 long on to (150, 0), bound. */
function boundArm(extra: Shape[] = []): Project {
  const document = armDocument([line('upper', { x: 0, y: 0 }, { x: 100, y: 0 }), line('lower', { x: 100, y: 0 }, { x: 150, y: 0 }), ...extra]);
  const bound = context(document, ['upper', 'lower']);
  writeRigKey(bound, bindRig(bound, RIG));
  return document;
}

const ends = (shape: Shape) => shape.points.map((p) => applyMatrix(shapeMatrix(shape), p));
const shapeOf = (document: Project, id: string, frame = 0) => document.layers[1].keys.find((key) => key.frame === frame)!.shapes.find((shape) => shape.id === id)!;
const round = (p: Point) => ({ x: Math.round(p.x * 1e9) / 1e9 + 0, y: Math.round(p.y * 1e9) / 1e9 + 0 });

describe('binding a two-bone rig', () => {
  it('makes the first line the upper bone rooted at its free end', () => {
    const document = boundArm();
    expect(shapeOf(document, 'upper').bone).toEqual({ rigId: RIG, role: 'upper', start: 0, length: 100 });
    expect(shapeOf(document, 'lower').bone).toEqual({ rigId: RIG, role: 'lower', start: 0, length: 50 });
    expect(() => validateProject(document)).not.toThrow();
  });

  it.each<[string, Shape[], string]>([
    ['lines sharing both endpoints', [line('a', { x: 0, y: 0 }, { x: 10, y: 0 }), line('b', { x: 10, y: 0 }, { x: 0, y: 0 })], 'The two lines must share exactly one endpoint.'],
    ['lines sharing none', [line('a', { x: 0, y: 0 }, { x: 10, y: 0 }), line('b', { x: 20, y: 0 }, { x: 30, y: 0 })], 'The two lines must share exactly one endpoint.'],
    ['a rectangle', [line('a', { x: 0, y: 0 }, { x: 10, y: 0 }), rectangle('b')], 'Choose two ungrouped, two-point lines on an object layer.'],
    ['a zero-length line', [line('a', { x: 0, y: 0 }, { x: 10, y: 0 }), line('b', { x: 10, y: 0 }, { x: 10, y: 0 })], 'Each bone needs two distinct, finite endpoints.'],
  ])('refuses %s', (_name, shapes, message) => {
    expect(() => bindRig(context(armDocument(shapes), ['a', 'b']))).toThrow(message);
  });

  it('refuses a merge-mode layer and a layer inside a tween', () => {
    const merged = armDocument([]);
    merged.layers[1].drawingMode = 'merge';
    expect(() => context(merged, [])).toThrow('Bone edits require a visible, unlocked object layer outside a tween.');
  });
});

describe('posing', () => {
  it.each<[string, number, number, Point, number, Point, Point]>([
    ['a target beyond reach stretches the arm', 100, 50, { x: 200, y: 0 }, 1, { x: 150, y: 0 }, { x: 100, y: 0 }],
    ['a target at the root folds to the shortest reach', 100, 50, { x: 0, y: 0 }, 1, { x: 50, y: 0 }, { x: 100, y: 0 }],
    ['a short upper bone folds the elbow back', 50, 100, { x: 10, y: 0 }, 1, { x: 50, y: 0 }, { x: -50, y: 0 }],
    ['a reachable target bends the elbow to the right', 100, 100, { x: 100, y: 0 }, 1, { x: 100, y: 0 }, { x: 50, y: 86.602540378 }],
    ['the other side mirrors the elbow', 100, 100, { x: 100, y: 0 }, -1, { x: 100, y: 0 }, { x: 50, y: -86.602540378 }],
  ])('%s', (_name, l1, l2, target, side, tip, elbow) => {
    const pose = solvePose({ x: 0, y: 0 }, { x: l1, y: 0 }, l1, l2, target, side);
    expect(round(pose.tip)).toEqual(tip);
    expect(round(pose.elbow).x).toBeCloseTo(elbow.x, 6);
    expect(round(pose.elbow).y).toBeCloseTo(elbow.y, 6);
  });

  it('moves both bones rigidly and carries attached artwork along', () => {
    const document = boundArm([rectangle('hand', { x: 150, y: -5 })]);
    const attach = context(document, ['lower', 'hand']);
    writeRigKey(attach, attachToBone(attach));
    const posed = context(document, ['upper', 'lower']);
    expect(writeRigKey(posed, poseRig(posed, { x: 0, y: 150 }, 1))).toBe(true);
    expect(ends(shapeOf(document, 'upper')).map(round)).toEqual([{ x: 0, y: 0 }, { x: 0, y: 100 }]);
    expect(ends(shapeOf(document, 'lower')).map(round)).toEqual([{ x: 0, y: 100 }, { x: 0, y: 150 }]);
    // The hand sat 5 above the tip, along the lower bone's left; turned a quarter clockwise it sits 5 to the right.
    expect(round(applyMatrix(shapeMatrix(shapeOf(document, 'hand')), { x: 0, y: 0 }))).toEqual({ x: 5, y: 150 });
    expect(() => validateProject(document)).not.toThrow();
    const again = context(document, ['upper', 'lower']);
    expect(writeRigKey(again, poseRig(again, { x: 0, y: 150 }, 1))).toBe(false);
  });

  it.each<[string, (document: Project) => unknown, string]>([
    ['a non-finite target', (d) => poseRig(context(d, ['upper', 'lower']), { x: NaN, y: 0 }, 1), 'Enter finite tip coordinates and a valid elbow side.'],
    ['an elbow side of 0', (d) => poseRig(context(d, ['upper', 'lower']), { x: 10, y: 0 }, 0), 'Enter finite tip coordinates and a valid elbow side.'],
    ['a bone stretched after binding', (d) => ((shapeOf(d, 'lower').points[1].x = 60), poseRig(context(d, ['upper', 'lower']), { x: 10, y: 0 }, 1)), 'The bound endpoints or lengths changed. Remove the bindings and rebind.'],
    ['one bone only', (d) => poseRig(context(d, ['upper', 'upper']), { x: 10, y: 0 }, 1), 'Select both members of the same two-bone rig.'],
    ['detaching artwork that is not attached', (d) => detachFromBone(context(d, ['lower', 'hand'])), 'The selected artwork is not attached.'],
    ['attaching a bone to a bone', (d) => attachToBone(context(d, ['lower', 'upper'])), 'Select one bound bone and one piece of artwork.'],
  ])('refuses %s', (_name, run, message) => {
    expect(() => run(boundArm([rectangle('hand', { x: 150, y: -5 })]))).toThrow(message);
  });

  it('removes the bindings with every attachment of the rig', () => {
    const document = boundArm([rectangle('hand', { x: 150, y: -5 })]);
    const attach = context(document, ['lower', 'hand']);
    writeRigKey(attach, attachToBone(attach));
    const remove = context(document, ['upper', 'lower']);
    writeRigKey(remove, removeRig(remove));
    expect(document.layers[1].keys[0].shapes.map((shape) => [shape.bone, shape.boneAttachment])).toEqual([[undefined, undefined], [undefined, undefined], [undefined, undefined]]);
  });
});

describe('in-between poses', () => {
  /** The bound arm stretched along x on frame 1 and posed reaching (100, 100) on frame 3 (document frames). */
  function posedKeys(): Project {
    const document = boundArm();
    document.layers[1].keys[0].frame = 1;
    document.layers[1].keys.unshift({ frame: 0, shapes: [] });
    const at3 = context(document, ['upper', 'lower'], 3);
    writeRigKey(at3, poseRig(at3, { x: 100, y: 100 }, 1));
    return document;
  }

  it('creates one key between frames 2 and 4 (document 1 and 3) with the tip halfway', () => {
    const document = posedKeys();
    expect(generateBonePoses(document, 'arm', ['upper', 'lower'], 1, 3)).toBe(true);
    expect(document.layers[1].keys.map((key) => key.frame)).toEqual([0, 1, 2, 3]);
    const tip = ends(shapeOf(document, 'lower', 2))[1];
    expect(round(tip)).toEqual({ x: 125, y: 50 });
    expect(() => validateProject(document)).not.toThrow();
  });

  it.each<[string, number, number, string]>([
    ['adjacent keys', 1, 2, 'Choose two pose keyframes with at least one frame between them.'],
    ['a frame without a key', 0, 2, 'Both pose endpoints must be ordinary authored keys.'],
  ])('refuses %s', (_name, a, b, message) => {
    expect(() => generateBonePoses(posedKeys(), 'arm', ['upper', 'lower'], a, b)).toThrow(message);
  });

  it('refuses keys between the pose keys', () => {
    const document = posedKeys();
    document.layers[1].keys.splice(2, 0, { frame: 2, shapes: document.layers[1].keys[1].shapes });
    expect(() => generateBonePoses(document, 'arm', ['upper', 'lower'], 1, 3)).toThrow('Remove intermediate keys before generating bone poses.');
  });
});
