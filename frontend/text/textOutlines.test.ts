// Text to outlines on Debian's Liberation Sans, measured by a canvas stand-in
// that draws with that face's advances (and, where a case asks, with kerning
// or with metrics of some other face).
import { readFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { encodeEmbeddedFont } from '../document/embeddedFont';
import type { ContourPoint, FontAssetInfo, Shape, TextSettings } from '../document/records';
import { canvas, face, type Canvas } from './fixtures/measuringCanvas';
import { outlineTextShape, proveGlyphOutline } from './textOutlines';

const bytes = new Uint8Array(readFileSync('/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf'));
const info: FontAssetInfo = { family: 'Project Face', name: 'face.ttf', bytes: bytes.length, dataUrl: encodeEmbeddedFont(bytes) };

function textShape(text: Partial<TextSettings> = {}, shape: Partial<Shape> = {}): Shape {
  return {
    id: 'text-1',
    kind: 'text',
    x: 40,
    y: 30,
    width: 300,
    height: 60,
    rotation: 15,
    strokeWidth: 0,
    fill: '#336699',
    stroke: '#000000',
    points: [],
    groups: ['g'],
    text: { content: 'O', font: 'Project Face, serif', size: 40, bold: false, italic: false, align: 'left', ...text },
    ...shape,
  };
}

let loaded: { family: string; status: string }[];
beforeEach(() => {
  loaded = [{ family: '"Project Face"', status: 'loaded' }];
  vi.stubGlobal('document', { fonts: loaded });
});
afterEach(() => vi.unstubAllGlobals());

describe('outlineTextShape refusals', () => {
  const unstyled = 'Outlining supports static, unstyled left-to-right text with fill.';
  const latin = 'Outlining supports basic Latin and private-use glyphs in the embedded face.';
  const first = 'Choose an embedded project font as the first text family to outline.';
  it.each<[string, Shape, FontAssetInfo | undefined, string]>([
    ['bold', textShape({ bold: true }), undefined, unstyled],
    ['italic', textShape({ italic: true }), undefined, unstyled],
    ['runs', textShape({ runs: [{ start: 0, end: 1, style: { bold: true } }] }), undefined, unstyled],
    ['right to left', textShape({ direction: 'rtl' }), undefined, unstyled],
    ['letter spacing', textShape({ letterSpacing: 2 }), undefined, unstyled],
    ['word spacing', textShape({ wordSpacing: 1 }), undefined, unstyled],
    ['input text', textShape({ input: true }), undefined, unstyled],
    ['dynamic text', textShape({ dynamicBinding: 'score' }), undefined, unstyled],
    ['a stroke', textShape({}, { strokeWidth: 1 }), undefined, unstyled],
    ['no fill', textShape({}, { fillEnabled: false }), undefined, unstyled],
    ['not text', { ...textShape(), kind: 'rectangle', text: undefined }, undefined, unstyled],
    ['an accented letter', textShape({ content: 'caf\u00e9' }), undefined, latin],
    ['a tab', textShape({ content: 'a\tb' }), undefined, latin],
    ['only white space', textShape({ content: ' \n ' }), undefined, latin],
    ['the face named second', textShape({ font: 'Arial, Project Face' }), undefined, first],
    ['a font info without payload', textShape(), { ...info, dataUrl: undefined }, first],
  ])('%s', (_case, shape, fontInfo, message) => {
    expect(() => outlineTextShape(canvas(), shape, fontInfo ?? info)).toThrow(message);
  });

  it('waits for the face to load', () => {
    loaded[0].status = 'loading';
    expect(() => outlineTextShape(canvas(), textShape(), info)).toThrow('Wait for the embedded project font to finish loading.');
  });

  it.each<[string, Canvas, string, string]>([
    ['another face drawing the text', { advanceFactor: 1.01 }, 'O', 'The resolved font metrics do not match the editable glyph.'],
    ['a shaper changing the line', { shaped: 0.5 }, 'OOO', 'The selected text uses unsupported shaping.'],
  ])('refuses %s and restores the canvas', (_case, measuring, content, message) => {
    const context = canvas(measuring);
    expect(() => outlineTextShape(context, textShape({ content }), info)).toThrow(message);
    expect(context.restore).toHaveBeenCalledTimes(context.save.mock.calls.length);
  });

  it('passes the outline reader refusals through', () => {
    const dejavu = new Uint8Array(readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'));
    expect(() => outlineTextShape(canvas(), textShape({ content: 'f' }), { ...info, dataUrl: encodeEmbeddedFont(dejavu) })).toThrow(
      'A selected character may require a glyph substitution that cannot be outlined yet.',
    );
  });

  it('stops at the project contour limit', () => {
    expect(() => outlineTextShape(canvas(), textShape({ content: 'O'.repeat(5_001) }), info)).toThrow('Text outline exceeds the project contour limit.');
  });
});

describe('outlineTextShape results', () => {
  const firstX = (contour: ContourPoint[]) => Math.min(...contour.map((node) => node.x));

  it('turns a capital O into two contours under the even-odd rule, on the stage baseline, keeping every other member', () => {
    const shape = textShape();
    const outlined = outlineTextShape(canvas(), shape, info);
    expect(outlined.contours).toHaveLength(2);
    const { text: _text, ...rest } = shape;
    expect({ ...outlined, contours: undefined }).toEqual({ ...rest, kind: 'polygon', points: [], fillRule: 'evenodd', closed: true, contours: undefined });
    expect('text' in outlined).toBe(false);
    const glyph = face.glyph('O'.charCodeAt(0));
    expect(glyph.rings.map((ring) => ring.winding).sort()).toEqual([-1, 1]);
    const scale = 40 / face.units;
    const node = glyph.rings[0].nodes[0];
    expect(outlined.contours![0][0]).toMatchObject({ x: node.x * scale, y: 36 - node.y * scale });
  });

  it('shifts a kerned second glyph by the canvas kerning', () => {
    const plain = outlineTextShape(canvas(), textShape({ content: 'AV' }), info);
    const kerned = outlineTextShape(canvas({ kerning: { AV: -3 } }), textShape({ content: 'AV' }), info);
    expect(firstX(kerned.contours![0])).toBeCloseTo(firstX(plain.contours![0]), 9);
    expect(firstX(kerned.contours!.at(-1)!)).toBeCloseTo(firstX(plain.contours!.at(-1)!) - 3, 9);
  });

  it.each<[TextSettings['align'], (width: number) => number]>([
    ['left', () => 0],
    ['center', (width) => (300 / 2 - width) / 2],
    ['right', (width) => 300 / 2 - width],
  ])('places each line of %s text as the stage does, with the horizontal and vertical scale', (align, left) => {
    const context = canvas();
    const outlined = outlineTextShape(context, textShape({ content: 'O\nOO', align, scaleX: 2, scaleY: 0.5, lineHeight: 1.5 }), info);
    const alone = outlineTextShape(context, textShape({ content: 'O' }), info).contours!;
    context.font = '40px x';
    const lineWidth = (line: string) => context.measureText(line).width;
    const contours = outlined.contours!;
    expect(contours).toHaveLength(6);
    expect(contours[0][0].x).toBeCloseTo((left(lineWidth('O')) + alone[0][0].x) * 2, 9);
    expect(contours[2][0].x).toBeCloseTo((left(lineWidth('OO')) + alone[0][0].x) * 2, 9);
    expect(contours[2][0].y).toBeCloseTo((alone[0][0].y + 60) * 0.5, 9);
  });

  it('outlines a paragraph of glyphs, each group of contours proved on its own', () => {
    const content = 'The quick brown fox jumps over the lazy dog. '.repeat(6).trim();
    const outlined = outlineTextShape(canvas(), textShape({ content, wrapWidth: 900 }), info);
    const rings = [...content].reduce((sum, character) => sum + face.glyph(character.charCodeAt(0)).rings.length, 0);
    expect(outlined.contours).toHaveLength(rings);
  });

  it('breaks wrapped text where the stage breaks it', () => {
    const outlined = outlineTextShape(canvas(), textShape({ content: 'OO OO', wrapWidth: 70 }), info);
    expect(outlined.contours).toHaveLength(8);
    const tops = outlined.contours!.map((contour) => Math.min(...contour.map((node) => node.y)));
    expect(tops[4] - tops[0]).toBeCloseTo(48, 9);
  });
});

describe('proveGlyphOutline', () => {
  const square = (size: number, reversed = false): ContourPoint[] => {
    const ring = [
      { x: -size, y: -size },
      { x: size, y: -size },
      { x: size, y: size },
      { x: -size, y: size },
    ];
    return reversed ? ring.reverse() : ring;
  };
  const polygon = (contours: ContourPoint[][]): Shape => ({ ...textShape(), kind: 'polygon', text: undefined, points: [], fillRule: 'evenodd', closed: true, contours });
  const moved = (ring: ContourPoint[], dx: number) => ring.map((node) => ({ x: node.x + dx, y: node.y }));
  // Far more segment pairs than one proof's work budget, each contour well apart from the others.
  const row = Array.from({ length: 800 }, (_, index) => moved(square(5), 100 + index * 20));

  it.each<[string, ContourPoint[][], (1 | -1)[], string | null]>([
    ['a hole of opposite winding', [square(10), square(5, true)], [1, -1], null],
    ['two separate contours', [square(5), moved(square(5), 20)], [1, 1], null],
    ['a nested contour of the same winding', [square(10), square(5)], [1, 1], 'The glyph winding cannot be represented without changing its holes.'],
    ['touching contours', [square(10), moved(square(10), 20)], [1, 1], 'Nonadjacent straight contour edges touch or cross during motion.'],
    ['touching contours far along a row of others', [...row, square(10), moved(square(10), 20)], [...row.map(() => 1 as const), 1, 1], 'Nonadjacent straight contour edges touch or cross during motion.'],
    ['a nested contour of the same winding far along a row', [...row, square(10), square(5)], [...row.map(() => 1 as const), 1, 1], 'The glyph winding cannot be represented without changing its holes.'],
    ['a long row of separate holed contours', row.flatMap((ring) => [ring, ring.map((node) => ({ x: node.x / 2 + 0.5 * ring[0].x + 0.5 * 5, y: node.y / 2 })).reverse()]), row.flatMap(() => [1, -1] as const), null],
  ])('%s', (_case, contours, windings, message) => {
    const prove = () => proveGlyphOutline(canvas(), polygon(contours), windings.map((winding) => ({ nodes: [], winding })));
    if (message === null) expect(prove).not.toThrow();
    else expect(prove).toThrow(message);
  });
});
