import { describe, expect, it } from 'vitest';
import { capturePreparedSource, undoEdit } from '../document/editPipeline';
import { createEditorStore } from '../document/editorStore';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project, Shape } from '../document/records';
import { convertTimelineTween } from '../motion/timelineTweens';
import {
  applyShapeHints,
  formatNodeHints,
  previewShapeHints,
  shapeHintPairLabel,
  shapeHintPairs,
  shapeHintPairsShown,
  shapeHintSettings,
  shapeHintsTweenAt,
  storedShapeHints,
} from './shapeHints';

const square = (id: string, size = 40): Shape => ({
  ...rectangle(id),
  kind: 'bezier',
  closed: true,
  nodes: [{ x: 0, y: 0 }, { x: size, y: 0 }, { x: size, y: size }, { x: 0, y: size }],
});

/** Layer "track" with a shape tween 10–20 (or a motion tween) between the given artwork, held to frame 30. */
function tweenDocument(shapes: Shape[], kind: 'shape' | 'motion' = 'shape'): Project {
  const document = minimalProject();
  document.duration = 30;
  document.layers[1] = { id: 'track', name: 'Track', visible: true, locked: false, keys: [{ frame: 0, shapes: [] }, { frame: 10, shapes }, { frame: 20, shapes }] };
  return convertTimelineTween(document, 'track', { start: 10, end: 20, kind });
}

describe('the tween the shape hints editor edits', () => {
  it.each([
    ['inside a shape tween', 'shape', 14, true],
    ['on its end key', 'shape', 20, true],
    ['in the held frames after its end key', 'shape', 25, true],
    ['before it', 'shape', 5, false],
    ['inside a motion tween', 'motion', 14, false],
  ] as const)('%s', (_name, kind, frame, found) => {
    const document = tweenDocument([square('a')], kind);
    expect(shapeHintsTweenAt(document, 'track', frame) !== undefined).toBe(found);
  });

  it('offers artwork pairs only when an endpoint holds several shapes, labelled by kind and id', () => {
    const single = shapeHintsTweenAt(tweenDocument([square('a')]), 'track', 12)!;
    const double = shapeHintsTweenAt(tweenDocument([square('a'), square('c', 20)]), 'track', 12)!;
    expect(shapeHintPairsShown(single)).toBe(false);
    expect(shapeHintPairsShown(double)).toBe(true);
    expect(shapeHintPairs(double).map(shapeHintPairLabel)).toEqual(['1. bezier (a) to bezier (a)', '2. bezier (c) to bezier (c)']);
  });

  it('writes stored hints as pairs joined by ", " and contours joined by "; "', () => {
    expect(formatNodeHints([[[1, 2], [3, 4]], [], [[5, 6]]])).toBe('1:2, 3:4; ; 5:6');
    expect(formatNodeHints(null)).toBe('');
  });
});

describe('previewing and applying shape hints', () => {
  it('previews the middle frame with the typed hints', () => {
    const document = tweenDocument([square('a')]);
    const tween = shapeHintsTweenAt(document, 'track', 12)!;
    const preview = previewShapeHints(document, 'track', shapeHintSettings(tween.span, '1:3'));
    expect(preview.frame).toBe(15);
    expect(preview.shapes[0].nodes!.map(({ x, y }) => [x, y])).toContainEqual([20, 20]);
    expect(() => previewShapeHints(document, 'track', shapeHintSettings(tween.span, '1 to 3'))).toThrow(
      'Node hints use source:target interior anchor indices, separated by commas; separate contours with semicolons.',
    );
  });

  it('applies previewed hints as one "Edit shape tween hints" step, and unchanged hints as none', () => {
    const store = createEditorStore(tweenDocument([square('a'), square('c', 20)]));
    const original = store.state.document.value;
    const tween = shapeHintsTweenAt(original, 'track', 12)!;
    const pair = shapeHintPairs(tween)[1];
    const settings = shapeHintSettings(tween.span, '1:3', pair);
    expect(applyShapeHints(store, capturePreparedSource(store), 'track', settings, '1:3', () => '1:3')).toBe('');
    expect(store.state.undoLabel.value).toBe('Edit shape tween hints');
    const edited = shapeHintsTweenAt(store.state.document.value, 'track', 12)!;
    expect([storedShapeHints(edited, { sourceId: 'c' }), storedShapeHints(edited, { sourceId: 'a' })]).toEqual(['1:3', '']);
    const after = store.state.document.value;
    expect(applyShapeHints(store, capturePreparedSource(store), 'track', settings, '1:3', () => '1:3')).toBe('');
    expect(store.state.document.value).toBe(after);
    undoEdit(store);
    expect(store.state.document.value).toEqual(original);
  });

  it.each([
    ['text edited after the preview', '1:2', () => '1:3'],
    ['text edited while applying', '1:3', () => '1:2'],
  ])('refuses %s', (_name, previewed, current) => {
    const store = createEditorStore(tweenDocument([square('a')]));
    const before = store.state.document.value;
    const tween = shapeHintsTweenAt(before, 'track', 12)!;
    expect(applyShapeHints(store, capturePreparedSource(store), 'track', shapeHintSettings(tween.span, '1:3'), previewed, current)).toBe('Shape hints changed. Preview again.');
    expect(store.state.document.value).toBe(before);
  });
});
