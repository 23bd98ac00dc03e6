import { describe, expect, it } from 'vitest';
import type { Layer, Shape, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID, symbolLayers } from '../document/symbols';
import {
  applySymbolRangeOperation,
  copySymbolRange,
  cutSymbolRange,
  insertSymbolFrames,
  insertSymbolTracks,
  retimeSymbolRange,
  transferSymbolRange,
} from './symbolFrameRanges';

function rect(id: string, x = 0): Shape {
  return { id, kind: 'rectangle', x, y: 0, width: 10, height: 10, rotation: 0, strokeWidth: 1, fill: '#ff0000', stroke: '#000000', points: [] };
}

/** Base keys at 0 ("a") and 10 ("b"); layer "top" with one key at 0 ("t") and one at `topLast`. */
function symbol(duration = 40, topLast = 35): SymbolDefinition {
  const top: Layer = { id: 'top', name: 'Top', visible: true, locked: false, keys: [{ frame: 0, shapes: [rect('t')] }, { frame: topLast, shapes: [rect('u')] }] };
  return { id: 'sym', name: 'Sym', width: 10, height: 10, shapes: [rect('a')], timeline: { duration, keys: [{ frame: 10, shapes: [rect('b')] }], layers: [top] } };
}

const frames = (definition: SymbolDefinition, layerId = BASE_LAYER_ID) =>
  symbolLayers(definition).find((layer) => layer.id === layerId)!.keys.map((key) => [key.frame, key.shapes.map((shape) => shape.x).join(',') || '-']);

describe('range operations', () => {
  it('removes the last frames down to what the other layer and a mapped button state still need', () => {
    const definition = { ...symbol(40, 35), buttonStates: { up: 0, over: 1, down: 38, hit: 3 } };
    const out = applySymbolRangeOperation(definition, [BASE_LAYER_ID], 30, 39, 'remove');
    expect(out.timeline!.duration).toBe(39);
  });

  it('removes frames in the middle keeping the duration and leaving a blank tail on the edited layer only', () => {
    const out = applySymbolRangeOperation(symbol(), [BASE_LAYER_ID], 2, 5, 'remove');
    expect(out.timeline!.duration).toBe(40);
    expect(frames(out)).toEqual([[0, '0'], [6, '0'], [36, '-']]);
    expect(frames(out, 'top')).toEqual(frames(symbol(), 'top'));
  });

  it('duplicates a range right after itself; the exposure held after it resumes', () => {
    const out = applySymbolRangeOperation(symbol(), [BASE_LAYER_ID], 8, 11, 'duplicate');
    expect(out.timeline!.duration).toBe(44);
    expect(frames(out).map(([frame]) => frame)).toEqual([0, 10, 12, 14, 16]);
    expect(frames(out, 'top').map(([frame]) => frame)).toEqual([0, 35]);
  });

  it('clears to blank frames, reverses exposures and keys every frame', () => {
    expect(frames(applySymbolRangeOperation(symbol(), [BASE_LAYER_ID], 0, 39, 'clear'), 'top')).toEqual(frames(symbol(), 'top'));
    const reversed = applySymbolRangeOperation(symbol(), [BASE_LAYER_ID], 8, 11, 'reverse');
    expect(frames(reversed).map(([frame]) => frame)).toEqual([0, 8, 10, 12]);
    const keyed = applySymbolRangeOperation(symbol(), [BASE_LAYER_ID], 3, 5, 'keys');
    expect(frames(keyed).map(([frame]) => frame)).toEqual([0, 3, 4, 5, 10]);
  });

  it.each([
    ['duplicating frames 1–10 of a 9,995-frame symbol', () => applySymbolRangeOperation(symbol(9995), [BASE_LAYER_ID], 0, 9, 'duplicate'), 'Frame insertion exceeds the symbol duration limit.'],
    ['a range past the end', () => applySymbolRangeOperation(symbol(), [BASE_LAYER_ID], 30, 40, 'clear'), 'Choose a frame range within the symbol duration.'],
    ['a reversed range', () => applySymbolRangeOperation(symbol(), [BASE_LAYER_ID], 5, 4, 'clear'), 'Choose a frame range within the symbol duration.'],
    ['repeated tracks', () => applySymbolRangeOperation(symbol(), ['top', 'top'], 0, 1, 'clear'), 'Choose distinct symbol tracks.'],
    ['no tracks', () => applySymbolRangeOperation(symbol(), [], 0, 1, 'clear'), 'Choose distinct symbol tracks.'],
    ['a missing track', () => applySymbolRangeOperation(symbol(), ['gone'], 0, 1, 'clear'), 'Choose a visible unlocked symbol layer.'],
    ['a retime beyond 10000 frames', () => retimeSymbolRange(symbol(9990), [BASE_LAYER_ID], 0, 1, 20), 'Retimed symbol duration must fit within 10000 frames.'],
    ['a zero retime length', () => retimeSymbolRange(symbol(), [BASE_LAYER_ID], 0, 1, 0), 'Retimed symbol duration must fit within 10000 frames.'],
    ['moving frames 10–14 onto frame 12 of the same layer', () => transferSymbolRange(symbol(), [BASE_LAYER_ID], 9, 13, 11, true, [BASE_LAYER_ID]), 'Source and destination ranges must not overlap.'],
    ['copying onto frames holding artwork', () => transferSymbolRange(symbol(), [BASE_LAYER_ID], 0, 2, 5, false, ['top']), 'Destination range contains artwork.'],
    ['a clip whose keys do not start at 0', () => insertSymbolFrames(symbol(), 'top', 3, { duration: 3, keys: [{ frame: 1, shapes: [] }] }), 'Invalid symbol frame clipboard.'],
  ])('refuses %s', (_name, run, message) => {
    expect(run).toThrow(message);
  });
});

describe('retime, copy, insert and transfer', () => {
  it('retimes the range and shifts later keys of the track', () => {
    const out = retimeSymbolRange(symbol(), [BASE_LAYER_ID], 0, 11, 24);
    expect(frames(out).map(([frame]) => frame)).toEqual([0, 20, 24]);
    expect(out.timeline!.duration).toBe(52);
  });

  it('inserts a 5-frame clip at frame 3 and resumes the artwork held there at frame 8', () => {
    const clip = { duration: 5, keys: [{ frame: 0, shapes: [rect('c', 7)] }, { frame: 2, shapes: [] }] };
    const out = insertSymbolFrames(symbol(), 'top', 3, clip);
    expect(frames(out, 'top')).toEqual([[0, '0'], [3, '7'], [5, '-'], [8, '0'], [40, '0']]);
    expect(symbolLayers(out)[1].keys[1].shapes[0].id).not.toBe('c');
    expect(out.timeline!.duration).toBe(45);
    expect(frames(out)).toEqual(frames(symbol()));
  });

  it('copies tracks and inserts them onto chosen destinations; cut leaves blank frames', () => {
    const clip = copySymbolRange(symbol(), [BASE_LAYER_ID, 'top'], 9, 10);
    expect(clip.tracks.map((track) => [track.layerId, track.clip.duration, track.clip.keys.map((key) => key.frame)])).toEqual([
      [BASE_LAYER_ID, 2, [0, 1]],
      ['top', 2, [0]],
    ]);
    const out = insertSymbolTracks(symbol(), 0, clip, ['top', BASE_LAYER_ID]);
    expect(out.timeline!.duration).toBe(42);
    expect(frames(out, 'top')).toEqual([[0, '0'], [1, '0'], [2, '0'], [37, '0']]);
    const cut = cutSymbolRange(symbol(), ['top'], 0, 39);
    expect(frames(cut.definition, 'top')).toEqual([[0, '-']]);
  });

  it('moves a range onto blank frames of another layer, growing the duration', () => {
    const blank = symbol();
    blank.timeline!.layers![0].keys = [{ frame: 0, shapes: [] }];
    const out = transferSymbolRange(blank, [BASE_LAYER_ID], 10, 12, 38, true, ['top']);
    expect(out.timeline!.duration).toBe(41);
    expect(frames(out, 'top')).toEqual([[0, '-'], [38, '0']]);
    expect(symbolLayers(out)[1].keys[1].shapes[0].id).not.toBe('b');
    expect(frames(out)).toEqual([[0, '0'], [10, '-'], [13, '0']]);
  });
});
