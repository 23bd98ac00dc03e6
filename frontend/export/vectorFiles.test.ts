import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { writeEps, writeSvg, type TextMeasure, type VectorFrame } from './vectorFiles';
import { runBytes, tempFile } from './testing/outsideTools';

const shape = (extra: Partial<Shape>): Shape => ({
  id: 's', kind: 'rectangle', x: 10, y: 10, width: 20, height: 10, rotation: 0, strokeWidth: 0, fill: '#ff0000', stroke: '#000000', points: [], ...extra,
});

const frame = (items: Shape[], extra: Partial<VectorFrame> = {}): VectorFrame => ({
  width: 40, height: 30, background: '#0000ff', transparent: false, layers: [{ id: 'a', name: 'Layer 1', items }], masks: [], assets: [], groupedEffects: false, ...extra,
});

const measure: TextMeasure = {
  font: '', direction: 'ltr', textBaseline: 'top',
  measureText: (text: string) => ({ width: text.length * 5, alphabeticBaseline: -8 }) as TextMetrics,
};

/** The colour at (x, y) of the file rendered by an outside program to 40 × 30 RGBA. */
function renderedPixel(rgba: Buffer, x: number, y: number): number[] {
  const at = (y * 40 + x) * 4;
  return [...rgba.subarray(at, at + 4)];
}

const svgPixels = (text: string) => runBytes('sh', ['-c', `rsvg-convert "${tempFile('frame.svg', text)}" | convert png:- -depth 8 rgba:-`]);
const epsPixels = (text: string) =>
  runBytes('sh', ['-c', `gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r72 -sOutputFile=- "${tempFile('frame.eps', text)}" | convert png:- -depth 8 rgba:-`]);

describe('SVG and EPS frames', () => {
  it.each([
    ['SVG by rsvg-convert', svgPixels, (f: VectorFrame) => writeSvg(f, measure)],
    ['EPS by Ghostscript', epsPixels, writeEps],
  ])('draws a rectangle over the background as rendered by %s', (_label, pixels, write) => {
    const rgba = pixels(write(frame([shape({})])));
    expect(rgba.length).toBe(40 * 30 * 4);
    expect(renderedPixel(rgba, 20, 15)).toEqual([255, 0, 0, 255]);
    expect(renderedPixel(rgba, 2, 2)).toEqual([0, 0, 255, 255]);
    expect(renderedPixel(rgba, 35, 25)).toEqual([0, 0, 255, 255]);
  });

  it('writes the SVG document, paths, gradients and escaped attributes', () => {
    const gradient = { kind: 'linear' as const, from: { x: 0, y: 0 }, to: { x: 20, y: 0 }, stops: [{ offset: 0, color: '#000000' }, { offset: 1, color: '#ffffff', opacity: 0.5 }] };
    const svg = writeSvg(frame([shape({ gradient, opacity: 0.5, strokeWidth: 2, stroke: '#00ff00' })], { transparent: true }), measure);
    expect(svg.split('\n')[0]).toBe('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30" viewBox="0 0 40 30" overflow="hidden">');
    expect(svg).toContain('<linearGradient id="paint-1" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="20" y2="0"><stop offset="0" stop-color="#000000" stop-opacity="1"/>');
    expect(svg).toContain('fill="url(#paint-1)" fill-opacity="0.5"');
    expect(svg).toContain('stroke="#00ff00" stroke-opacity="0.5" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" stroke-miterlimit="4"');
    expect(svg).not.toContain('<rect');
    expect(svg.endsWith('</svg>\n')).toBe(true);
  });

  it('writes text lines as tspans and escapes hostile text', () => {
    const text = { content: 'a<b>&"\'\nc', font: 'sans-serif', size: 10, bold: true, italic: false, align: 'center' as const };
    const svg = writeSvg(frame([shape({ kind: 'text', text, width: 40 })]), measure);
    expect(svg).toContain('<tspan x="20" y="8">a&lt;b&gt;&amp;&quot;&apos;</tspan><tspan x="20" y="20">c</tspan>');
    expect(svg).toContain('text-anchor="middle"');
  });

  it.each([
    ['a blurred shape in SVG', () => writeSvg(frame([shape({ blurRadius: 4 })]), measure), 'SVG export does not support blur, tint, or blend effects. Choose a raster format.'],
    ['rich text in SVG', () => writeSvg(frame([shape({ kind: 'text', text: { content: 'ab', font: 'x', size: 9, bold: false, italic: false, align: 'left', runs: [{ start: 0, end: 1, style: { bold: true } }] } })]), measure), 'SVG export does not support rich text or embedded fonts. Choose a raster format.'],
    ['grouped effects in SVG', () => writeSvg(frame([], { groupedEffects: true }), measure), 'SVG export does not support grouped blur, tint, or blend effects. Choose a raster format.'],
    ['half opacity in EPS', () => writeEps(frame([shape({ opacity: 0.5 })])), 'EPS supports solid, opaque vector paths. Choose SVG or a raster format for other artwork.'],
    ['layer masks in EPS', () => writeEps(frame([], { masks: [{ maskLayerId: 'm', layerIds: ['a'] }] })), 'EPS does not support layer masks. Choose SVG or a raster format.'],
  ])('refuses %s, naming the format to choose', (_label, write, message) => {
    expect(write).toThrow(message);
  });

  const EPS_RULE = 'EPS supports solid, opaque vector paths. Choose SVG or a raster format for other artwork.';
  const gradient = { kind: 'linear' as const, from: { x: 0, y: 0 }, to: { x: 20, y: 0 }, stops: [{ offset: 0, color: '#000000' }, { offset: 1, color: '#ffffff' }] };
  it.each<[string, Partial<Shape>, string]>([
    ['a text', { kind: 'text', text: { content: 'ab', font: 'sans-serif', size: 9, bold: false, italic: false, align: 'left' } }, 'a text'],
    ['a gradient', { gradient }, 'a gradient fill'],
    ['a pressure brush stroke', { kind: 'brush', brush: { pressure: true, tilt: false, minimum: 0.2, aspect: 1, angle: 0, opacityProfile: { minimum: 0.2, response: 1 } } }, 'a pressure-sensitive brush stroke'],
    ['half opacity', { opacity: 0.5 }, 'a shape that is not fully opaque'],
    ['a blur', { blurRadius: 3 }, 'a blurred shape'],
  ])('names the layer and the artwork when EPS meets %s', (_label, extra, what) => {
    const layers = [{ id: 'a', name: 'Ground', items: [shape({})] }, { id: 'b', name: 'Words "and" paint', items: [shape({}), shape(extra)] }];
    expect(() => writeEps(frame([], { layers }))).toThrow(`Layer "Words "and" paint" holds ${what}, which EPS cannot write. ${EPS_RULE}`);
  });

  it('leaves out a shape of opacity 0 in EPS and writes numbers with an upper-case exponent', () => {
    const eps = writeEps(frame([shape({ opacity: 0 }), shape({ x: 1e-7 })], { transparent: true }));
    expect(eps).not.toContain('rectfill');
    expect(eps.match(/concat/g)).toHaveLength(1);
    expect(eps).toContain('[1 0 0 1 1E-7 10] concat');
    expect(eps.startsWith('%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 30\n')).toBe(true);
    expect(eps.endsWith('grestore\n%%EOF\n')).toBe(true);
  });
});
