// Glyph outlines read from Debian's DejaVu and Liberation faces, from faces
// made broken from them, and from small hand-made contours.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { validateTrueTypeFont } from '../document/embeddedFont';
import { quadraticRing, readOutlineFace } from './glyphOutlines';

const font = (path: string) => new Uint8Array(readFileSync(`/usr/share/fonts/truetype/${path}`));
const dejavu = font('dejavu/DejaVuSans-Bold.ttf');
const liberation = font('liberation2/LiberationSans-Regular.ttf');

const substitution = 'A selected character may require a glyph substitution that cannot be outlined yet.';
const positioning = 'A selected character requires positioning outside supported horizontal pair kerning.';
const composite = 'This font uses a composite glyph, which cannot be outlined yet.';

describe('outlines of real faces', () => {
  const faces = { dejavu: readOutlineFace(dejavu), liberation: readOutlineFace(liberation) };
  it.each<[keyof typeof faces, string, number | string]>([
    ['dejavu', 'A', 2],
    ['dejavu', 'o', 2],
    ['dejavu', ' ', 0],
    ['dejavu', 'f', substitution], // the start of the default "liga" ligatures
    ['dejavu', '\u00e9', composite],
    ['dejavu', '\u0301', substitution],
    ['liberation', 'A', 2],
    ['liberation', 'f', 1],
    ['liberation', 'i', 2],
    ['liberation', '\u00e9', composite],
    ['liberation', '\u0301', positioning], // a mark, moved by the default mark positioning
    ['liberation', '\u4e00', 'The embedded face does not contain every selected character.'],
  ])('%s %j', (face, character, expected) => {
    const read = () => faces[face].glyph(character.charCodeAt(0));
    if (typeof expected === 'string') expect(read).toThrow(expected);
    else expect(read().rings).toHaveLength(expected);
  });

  it('answers font units, advances, and outer and inner contours of opposite winding', () => {
    expect(faces.liberation.units).toBe(2048);
    const o = faces.liberation.glyph('o'.charCodeAt(0));
    expect(o.advance).toBe(1139);
    expect(o.rings.map((ring) => ring.winding).sort()).toEqual([-1, 1]);
    expect(faces.liberation.glyph(' '.charCodeAt(0))).toEqual({ rings: [], advance: 569 });
    // Every node lies inside the face's em box, x from the glyph's origin.
    for (const ring of o.rings) for (const node of ring.nodes) expect(node.x >= 0 && node.x <= o.advance && Math.abs(node.y) < 2048).toBe(true);
    expect(faces.liberation.glyph('o'.charCodeAt(0))).toBe(o);
  });
});

/** A copy of a face with `change(view, offset of table tag)` applied. */
function changed(bytes: Uint8Array, tag: string, change: (view: DataView, at: number) => void): Uint8Array {
  const copy = new Uint8Array(bytes);
  change(new DataView(copy.buffer), validateTrueTypeFont(bytes).get(tag)!.offset);
  return copy;
}

/** A copy whose table directory names `from` as `to`. */
function retagged(bytes: Uint8Array, from: string, to: string): Uint8Array {
  const copy = new Uint8Array(bytes);
  const view = new DataView(copy.buffer);
  for (let i = 0; i < view.getUint16(4); i += 1) {
    const entry = 12 + 16 * i;
    if (String.fromCharCode(...copy.subarray(entry, entry + 4)) === from) copy.set([...to].map((c) => c.charCodeAt(0)), entry);
  }
  return copy;
}

describe('faces that cannot be outlined', () => {
  it.each<[string, () => Uint8Array, string]>([
    ['a variable face', () => retagged(liberation, 'GDEF', 'fvar'), 'This face requires font shaping or paint features that cannot be outlined yet.'],
    ['colour glyphs', () => retagged(liberation, 'GDEF', 'COLR'), 'This face requires font shaping or paint features that cannot be outlined yet.'],
    ['legacy kerning of another version', () => changed(liberation, 'kern', (view, at) => view.setUint16(at, 1)), 'Unsupported legacy font kerning.'],
    ['vertical legacy kerning', () => changed(liberation, 'kern', (view, at) => view.setUint16(at + 4 + 4, 0)), 'Unsupported legacy font kerning.'],
    ['units per em of 8', () => changed(liberation, 'head', (view, at) => view.setUint16(at + 18, 8)), 'Unsupported TrueType glyph metrics.'],
    ['a loca format of 2', () => changed(liberation, 'head', (view, at) => view.setInt16(at + 50, 2)), 'Unsupported TrueType glyph metrics.'],
    ['no horizontal metrics', () => changed(liberation, 'hhea', (view, at) => view.setUint16(at + 34, 0)), 'Unsupported TrueType glyph metrics.'],
    [
      'only Macintosh character maps',
      () => changed(liberation, 'cmap', (view, at) => {
        for (let i = 0; i < view.getUint16(at + 2); i += 1) view.setUint16(at + 4 + 8 * i, 1);
      }),
      'The face has no supported Unicode character map.',
    ],
    ['a layout table of version 2', () => changed(liberation, 'GSUB', (view, at) => view.setUint16(at, 2)), 'Unsupported TrueType layout table version.'],
  ])('refuses %s', (_name, bytes, message) => {
    expect(() => readOutlineFace(bytes())).toThrow(message);
  });

  it('keeps answering after a glyph is refused', () => {
    const face = readOutlineFace(liberation);
    expect(() => face.glyph(0x00e9)).toThrow(composite);
    expect(face.glyph(0x41).rings).toHaveLength(2);
  });
});

describe('quadratic contours as cubic rings', () => {
  const on = (x: number, y: number) => ({ x, y, on: true });
  const off = (x: number, y: number) => ({ x, y, on: false });

  it('turns a quadratic segment into the cubic with control points two thirds toward its control point', () => {
    const ring = quadraticRing([on(0, 0), off(50, 100), on(100, 0), on(50, -50)]);
    expect(ring.nodes.map((node) => [node.x, node.y])).toEqual([[0, 0], [100, 0], [50, -50]]);
    expect(ring.nodes[0].out!.x).toBeCloseTo(100 / 3, 12);
    expect(ring.nodes[0].out!.y).toBeCloseTo(200 / 3, 12);
    expect(ring.nodes[1].in!.x).toBeCloseTo(200 / 3, 12);
    expect(ring.nodes[1].in!.y).toBeCloseTo(200 / 3, 12);
    expect([ring.nodes[1].out, ring.nodes[2].in, ring.nodes[2].out, ring.nodes[0].in]).toEqual([undefined, undefined, undefined, undefined]);
    expect(ring.winding).toBe(-1);
  });

  it('puts an anchor between every two control points of a contour without anchors', () => {
    const ring = quadraticRing([off(0, 0), off(100, 0), off(100, 100), off(0, 100)]);
    expect(ring.nodes.map((node) => [node.x, node.y])).toEqual([[50, 0], [100, 50], [50, 100], [0, 50]]);
    expect(ring.nodes.every((node) => node.in && node.out)).toBe(true);
    expect(ring.winding).toBe(1);
  });

  it.each<[string, { x: number; y: number; on: boolean }[], string]>([
    ['two points', [on(0, 0), on(10, 10)], 'The glyph contour has too few editable anchors.'],
    ['four anchors on one line', [on(0, 0), on(1, 0), on(2, 0), on(3, 0)], 'The glyph contour has unresolved winding.'],
  ])('refuses %s', (_name, points, message) => {
    expect(() => quadraticRing(points)).toThrow(message);
  });
});

/** Big-endian 16-bit words as bytes. */
const words = (...values: number[]) => values.flatMap((value) => [(value >> 8) & 0xff, value & 0xff]);
const tagBytes = (tag: string) => [...tag].map((c) => c.charCodeAt(0));

/**
 * A layout table of one "latn" script whose default language system lists
 * one feature (or requires it), the feature pointing at one lookup of one
 * subtable (given as bytes, its coverage to be found at its offset 2).
 */
function layoutTable(feature: string, required: boolean, lookupType: number, subtable: number[]): number[] {
  const scriptList = [...words(1), ...tagBytes('latn'), ...words(8), ...words(4, 0), ...words(0, required ? 0 : 0xffff, required ? 0 : 1), ...(required ? [] : words(0))];
  const featureList = [...words(1), ...tagBytes(feature), ...words(8), ...words(0, 1, 0)];
  const lookupList = [...words(1, 4), ...words(lookupType, 0, 1, 8), ...subtable];
  const header = 10;
  return [
    ...words(1, 0, header, header + scriptList.length, header + scriptList.length + featureList.length),
    ...scriptList,
    ...featureList,
    ...lookupList,
  ];
}

/** Liberation Sans with its table `tag` overwritten in place by `content` (the rest of the table zeroed). */
function withLayout(tag: string, content: number[]): Uint8Array {
  const copy = new Uint8Array(liberation);
  const { offset, length } = validateTrueTypeFont(liberation).get(tag)!;
  copy.fill(0, offset, offset + length);
  copy.set(content, offset);
  return copy;
}

describe('default features and positioning', () => {
  const glyphA = 36; // "A" in Liberation Sans's character maps
  /** Single substitution, format 1, covering glyph A. */
  const singleSubstitution = [...words(1, 6, 1), ...words(1, 1, glyphA)];

  it.each<[string, string, boolean, boolean]>([
    ['a default ligature feature', 'liga', false, true],
    ['small capitals', 'smcp', false, false],
    ['stylistic set 3', 'ss03', false, false],
    ['small capitals made the required feature', 'smcp', true, true],
  ])('%s: refuses the glyphs it reaches only when applied by default', (_name, feature, required, refused) => {
    const face = readOutlineFace(withLayout('GSUB', layoutTable(feature, required, 1, singleSubstitution)));
    if (refused) expect(() => face.glyph(0x41)).toThrow(substitution);
    else expect(face.glyph(0x41).rings).toHaveLength(2);
    expect(face.glyph(0x42).rings.length).toBeGreaterThan(0);
  });

  /** Pair adjustment, format 1, covering glyph A, with the given value formats and no pair sets. */
  const pairAdjustment = (first: number, second: number) => [...words(1, 10, first, second, 0), ...words(1, 1, glyphA)];
  it.each<[string, number, number, boolean]>([
    ['x-advance pair kerning', 4, 0, false],
    ['a y placement in the first value', 4 | 2, 0, true],
    ['a second value record', 4, 4, true],
  ])('%s', (_name, first, second, refused) => {
    const face = readOutlineFace(withLayout('GPOS', layoutTable('kern', false, 2, pairAdjustment(first, second))));
    if (refused) expect(() => face.glyph(0x41)).toThrow(positioning);
    else expect(face.glyph(0x41).rings).toHaveLength(2);
  });

  it.each<[string, number[], string]>([
    ['coverage glyphs out of order', [...words(1, 6, 1), ...words(1, 2, 40, 30)], 'Invalid TrueType coverage order.'],
    ['a coverage of another format', [...words(1, 6, 1), ...words(3, 0)], 'Invalid TrueType glyph coverage.'],
    ['an unknown substitution type', [], 'Invalid TrueType substitution subtable.'],
  ])('refuses a substitution with %s', (name, subtable, message) => {
    const type = name.startsWith('an unknown') ? 9 : 1;
    expect(() => readOutlineFace(withLayout('GSUB', layoutTable('liga', false, type, subtable.length ? subtable : words(1, 0))))).toThrow(message);
  });
});

describe('layout walks bounded by half the table\'s length', () => {
  // Liberation Sans's "GSUB" is 2,372 bytes long: every walk may do 1,186 steps.
  const budget = validateTrueTypeFont(liberation).get('GSUB')!.length / 2;
  const ligatures = () => layoutTable('liga', false, 1, singleSubstitution());
  const singleSubstitution = () => [...words(1, 6, 1), ...words(1, 1, 36)];
  /** The one-lookup table with the 16-bit count at byte `at` set to `count`. */
  const counted = (at: number, count: number) => {
    const content = ligatures();
    content.splice(at, 2, ...words(count));
    return withLayout('GSUB', content);
  };

  it.each([
    // The script table's language-system count: one step each, plus one for the script.
    ['language systems of a script', 20, 'TrueType script records exceed their work budget.', 'Invalid TrueType layout lookup.'],
    // The language system's feature count.
    ['features of a language system', 26, 'TrueType language records exceed their work budget.', 'Invalid TrueType layout lookup.'],
    // The feature's lookup count.
    ['lookups of a feature', 40, 'TrueType feature records exceed their work budget.', 'Invalid TrueType layout lookup.'],
    // The lookup's subtable count; one fewer reads the zeros after the lookup as subtable offsets.
    ['subtables of a lookup', 52, 'TrueType layout table exceeds its lookup work budget.', 'Invalid TrueType substitution subtable.'],
  ])('counts the %s against the budget', (_name, at, message, fewer) => {
    expect(() => readOutlineFace(counted(at, budget))).toThrow(new Error(message));
    // One step fewer stays within the budget; the records it promises are then found wanting.
    expect(() => readOutlineFace(counted(at, budget - 1))).toThrow(new Error(fewer));
  });

  /**
   * One lookup of two single substitutions whose coverages overlap: the first
   * lists `first` glyphs 1, then `second` and on; the second starts on that
   * list's first glyph, so it reads as format 1 with `second` glyphs.
   */
  function overlappingCoverages(first: number, second: number): Uint8Array {
    const content = ligatures().slice(0, 48);
    const coverage = [...words(1, first, 1), ...Array.from({ length: first - 1 }, (_, index) => words(second + index)).flat()];
    // The lookup at 48, its subtables at 58 and 64, the coverages at 70 and 74.
    content.push(...words(1, 0, 2, 10, 16), ...words(1, 12, 0), ...words(1, 10, 0), ...coverage);
    return withLayout('GSUB', content);
  }

  it('counts every coverage entry against the budget', () => {
    // 601 + 585 steps: within the budget, and glyph 36 is not covered.
    expect(readOutlineFace(overlappingCoverages(600, 584)).glyph(0x41).rings).toHaveLength(2);
    expect(() => readOutlineFace(overlappingCoverages(600, 585))).toThrow(new Error('TrueType glyph coverage exceeds its work budget.'));
  });
});

describe('character maps', () => {
  it('refuses only the characters on which two Unicode maps disagree', () => {
    // DejaVu Sans Bold has a format 4 map (platform 3, encoding 1) and a separate format 12 map (3, 10).
    const copy = new Uint8Array(dejavu);
    const view = new DataView(copy.buffer);
    const cmap = validateTrueTypeFont(dejavu).get('cmap')!.offset;
    let other = 0;
    for (let i = 0; i < view.getUint16(cmap + 2); i += 1) {
      const record = cmap + 4 + 8 * i;
      const table = cmap + view.getUint32(record + 4);
      if (view.getUint16(record) !== 3 || view.getUint16(record + 2) !== 10 || view.getUint16(table) !== 12) continue;
      for (let g = 0; g < view.getUint32(table + 12); g += 1) {
        const group = table + 16 + 12 * g;
        if (view.getUint32(group) <= 0x41 && 0x41 <= view.getUint32(group + 4)) {
          view.setUint32(group + 8, view.getUint32(group + 8) + 1);
          other = view.getUint32(group + 12); // the first character of the next group
        }
      }
    }
    const face = readOutlineFace(copy);
    expect(() => face.glyph(0x41)).toThrow('The font has conflicting glyph mappings.');
    expect(other).toBeGreaterThan(0x41);
    expect(() => face.glyph(other)).not.toThrow('The font has conflicting glyph mappings.');
  });
});
