import { describe, expect, it } from 'vitest';
import { rectangle } from '../document/fixtures/fixtures';
import { produceValue } from '../document/documentValues';
import { timelineProject } from './fixtures';
import { decodeFramesClipboard, encodeFramesClipboard, pasteFramesClipboard } from './framesClipboard';

const block = (tracks: unknown, extra: Record<string, unknown> = {}) => JSON.stringify({ format: 'tavrin-frames-1', duration: 3, tracks, ...extra });
const track = (keys: unknown, mode = 'object') => ({ mode, keys });

describe('Tavrin Frame JSON', () => {
  it.each([
    ['text that is not JSON', 'nope', 'Copy valid Tavrin Frame JSON to the system clipboard.'],
    ['an extra key on a track', block([{ ...track([{ frame: 0, shapes: [] }]), name: 'x' }]), 'Unsupported field in Tavrin Frame JSON.'],
    ['an unknown shape field', block([track([{ frame: 0, shapes: [rectangle('a', { tint: { color: '#000000', amount: 1 } })] }])]), 'Unsupported field in Tavrin Frame JSON.'],
    ['another format', JSON.stringify({ format: 'tavrin-artwork-1', duration: 3, tracks: [] }), 'Clipboard text is not Tavrin Frame JSON version 1.'],
    ['a duration of 0', block([track([{ frame: 0, shapes: [] }])], { duration: 0 }), 'Invalid Tavrin Frame JSON duration or tracks.'],
    ['no tracks', block([]), 'Invalid Tavrin Frame JSON duration or tracks.'],
    ['an unknown drawing mode', block([track([{ frame: 0, shapes: [] }], 'paint')]), 'Invalid Tavrin Frame JSON duration or tracks.'],
    ['more keys than frames', block([track([0, 1, 2, 3].map((frame) => ({ frame, shapes: [] })))]), 'Invalid Tavrin Frame JSON duration or tracks.'],
    ['a first key at frame 1', block([track([{ frame: 1, shapes: [] }])]), 'Invalid Tavrin Frame JSON track or exposure ordering.'],
    ['keys out of order', block([track([{ frame: 0, shapes: [] }, { frame: 2, shapes: [] }, { frame: 1, shapes: [] }])]), 'Invalid Tavrin Frame JSON track or exposure ordering.'],
    ['a key past the duration', block([track([{ frame: 0, shapes: [] }, { frame: 3, shapes: [] }])]), 'Invalid Tavrin Frame JSON track or exposure ordering.'],
    ['a text shape', block([track([{ frame: 0, shapes: [{ ...rectangle('a'), kind: 'text' }] }])]), 'Editable clipboard artwork supports vectors without bitmaps, text or symbol instances.'],
    ['a shape the document refuses', block([track([{ frame: 0, shapes: [rectangle('a', { width: -1 })] }])]), /^Invalid project: /],
  ])('refuses %s', (_case, text, message) => {
    expect(() => decodeFramesClipboard(text)).toThrow(message);
  });

  const source = timelineProject([
    { id: 'A', keys: { 0: ['a0'], 2: ['a2'] } },
    { id: 'B', keys: { 0: ['b0'] } },
    { id: 'L', locked: true },
  ]);

  it('copies frames of two layers and inserts them with fresh ids on two other layers', () => {
    const text = encodeFramesClipboard(source, ['A', 'B'], 1, 2);
    expect(decodeFramesClipboard(text).tracks.map((entry) => entry.keys.map((key) => [key.frame, key.shapes.map((shape) => shape.id)]))).toEqual([
      [[0, ['a0']], [1, ['a2']]],
      [[0, ['b0']]],
    ]);
    const target = timelineProject([{ id: 'X' }, { id: 'Y' }], { duration: 4 });
    const pasted = pasteFramesClipboard(target, 1, ['X', 'Y'], text);
    expect(pasted.duration).toBe(6);
    const x = pasted.layers[0].keys;
    expect(x.map((key) => key.frame)).toEqual([0, 1, 2, 3]);
    expect(x[1].shapes[0].id).not.toBe('a0');
    expect(x[2].shapes[0].id).not.toBe('a2');
    expect(pasted.layers[1].keys[1].shapes[0]).toMatchObject({ kind: 'rectangle', width: 10 });
  });

  it('copies merge paint, whose pieces keep their control bounds, and reads it back', () => {
    const piece = {
      ...rectangle('piece'),
      kind: 'polygon' as const,
      contours: [[{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }]],
      controlBounds: true as const,
      drawingMode: 'merge' as const,
    };
    const paint = produceValue(source, (draft) => {
      draft.layers[0].drawingMode = 'merge';
      draft.layers[0].keys = [{ frame: 0, shapes: [piece] }];
    });
    const text = encodeFramesClipboard(paint, ['A'], 0, 0);
    expect(decodeFramesClipboard(text).tracks[0]).toMatchObject({ mode: 'merge', keys: [{ frame: 0, shapes: [{ id: 'piece', controlBounds: true }] }] });
  });

  it.each([
    ['a layer twice', ['A', 'A'], 'Select each timeline layer once.'],
    ['a locked layer', ['A', 'L'], 'Choose existing, visible, unlocked timeline layers.'],
    ['a missing layer', ['Q'], 'Choose existing, visible, unlocked timeline layers.'],
  ])('refuses to copy %s', (_case, layers, message) => {
    expect(() => encodeFramesClipboard(source, layers, 0, 1)).toThrow(message);
  });

  it('refuses to copy a masked layer', () => {
    const masked = produceValue(source, (draft) => void (draft.layerMasks = [{ maskLayerId: 'B', layerIds: ['A'] }]));
    expect(() => encodeFramesClipboard(masked, ['A'], 0, 1)).toThrow('Tavrin Frame JSON supports plain layers without tweens, masks or opacity bindings.');
  });

  it('refuses too few destination layers and a destination of another drawing mode', () => {
    const text = encodeFramesClipboard(source, ['A', 'B'], 0, 0);
    const target = produceValue(timelineProject([{ id: 'X' }, { id: 'Y' }]), (draft) => void (draft.layers[1].drawingMode = 'merge'));
    expect(() => pasteFramesClipboard(target, 0, ['X'], text)).toThrow('Choose enough destination layers for the copied frame block.');
    expect(() => pasteFramesClipboard(target, 0, ['X', 'Y'], text)).toThrow('Tavrin Frame JSON requires matching source and destination drawing modes.');
  });
});
