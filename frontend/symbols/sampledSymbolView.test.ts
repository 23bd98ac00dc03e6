import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import type { TimelineEntry } from '../motion/rememberedCapture';
import { documentPointAt } from '../motion/sampledStageView';
import { canvasPointOf } from '../motion/selectionSetHandles';
import { DEFAULT_POSE, pickSampledSymbolArtwork, pickedShapes, poseChange, sampledStageView, type PoseDrafts, type PoseEdit } from './sampledSymbolView';

// The base layer holds the square "sq" and the group "g" ("g1", "g2"); the layer "top" covers part of the square with "lid".
const scene: TimelineEntry[] = [
  { layerId: '@base', sampled: true, key: { frame: 0, shapes: [rectangle('sq'), rectangle('g1', { x: 20, groups: ['g'] }), rectangle('g2', { x: 40, groups: ['g'] })] } },
  { layerId: 'top', sampled: false, key: { frame: 0, shapes: [rectangle('lid', { x: 5, width: 5 })] } },
];
const choices = [
  { layerId: '@base', shapeId: 'sq' },
  { layerId: '@base', shapeId: 'g1' },
  { layerId: '@base', shapeId: 'g2' },
];

describe('sampled symbol stage view', () => {
  it('maps symbol units onto the displayed canvas and back', () => {
    const view = sampledStageView({ width: 100, height: 50 }, 270, 165);
    expect(canvasPointOf(view, { x: 10, y: 4 })).toEqual({ x: 35, y: 20 });
    expect(documentPointAt(view, 35, 20)).toEqual({ x: 10, y: 4 });
  });

  it.each([
    ['the square where nothing covers it', { x: 2, y: 5 }, { kind: 'pick', layerId: '@base', shapeId: 'sq' }],
    ['a group member', { x: 45, y: 5 }, { kind: 'pick', layerId: '@base', shapeId: 'g2' }],
    ['the square under foreground artwork that cannot be promoted', { x: 7, y: 5 }, { kind: 'blocked' }],
    ['empty canvas', { x: 80, y: 40 }, { kind: 'empty' }],
  ])('a click on %s', (_name, point, expected) => {
    expect(pickSampledSymbolArtwork(scene, choices, point, 0)).toEqual(expected);
  });

  it('outlines the picked item, or in group mode its complete outer group', () => {
    expect(pickedShapes(scene, '@base', 'g1', false).map((shape) => shape.id)).toEqual(['g1']);
    expect(pickedShapes(scene, '@base', 'g1', true).map((shape) => shape.id)).toEqual(['g1', 'g2']);
    expect(pickedShapes(scene, '@base', 'sq', true).map((shape) => shape.id)).toEqual(['sq']);
  });

  it.each<[PoseEdit, Partial<PoseDrafts>, unknown]>([
    ['move', { x: 5 }, { offset: { x: 5, y: 0 } }],
    ['move', {}, undefined],
    ['move', { x: Number.NaN }, undefined],
    ['rotate', { degrees: 720 }, undefined],
    ['rotate', { degrees: 30 }, { degrees: 30 }],
    ['scale', { scaleX: 100, scaleY: 100 }, undefined],
    ['scale', { scaleX: 100, scaleY: 200 }, { scales: { x: 1, y: 2 } }],
    ['scale', { scaleX: 0, scaleY: 50 }, undefined],
    ['skew', { skew: 180 }, undefined],
    ['skew', { axis: 'y', skew: 20 }, { skew: { axis: 'y', degrees: 20 } }],
  ])('%s with drafts %o changes the pose by %o', (edit, drafts, expected) => {
    expect(poseChange(edit, { ...DEFAULT_POSE, ...drafts })).toEqual(expected);
  });
});
