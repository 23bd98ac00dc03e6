import { describe, expect, it } from 'vitest';
import { minimalProject, rectangle } from '../document/fixtures/fixtures';
import type { Project, Shape } from '../document/records';
import { createRememberedMotion } from './rememberedMotion';
import {
  editRememberedColors,
  editRememberedNumbers,
  setRememberedColorKey,
  setRememberedInterval,
  setRememberedOpacityKey,
  setRememberedPositionKey,
  setRememberedScaleKey,
  setRememberedTurnKey,
} from './rememberedChannelKeys';

/** Layer "track": a rectangle moving from x 0 to 100 over 0–10, red to blue, with a remembered span. */
function spanDocument(paint = false, from: Partial<Shape> = {}, to: Partial<Shape> = {}): Project {
  const document = minimalProject();
  document.layers = [
    {
      id: 'track',
      name: 'Track',
      visible: true,
      locked: false,
      keys: [
        { frame: 0, shapes: [rectangle('a', { x: 0, fill: '#ff0000', ...from })] },
        { frame: 10, shapes: [rectangle('a', { x: 100, fill: paint ? '#0000ff' : '#ff0000', ...to })] },
      ],
    },
  ];
  createRememberedMotion(document, ['track'], 0, 10, 'linear', paint ? { options: { paint: true } } : {});
  return document;
}

const interior = (document: Project) => document.layers[0].keys.filter((key) => key.frame > 0 && key.frame < 10).map((key) => key.shapes[0]);
const span = (document: Project) => document.layers[0].motionSpans![0];
const round = (value: number | undefined) => (value === undefined ? undefined : Math.round(value * 1e9) / 1e9);

describe('remembered channel keys', () => {
  it('an opacity key of 50 percent at frame 5 changes only the opacities of frames 1-9', () => {
    const document = spanDocument(true);
    const before = interior(document);
    setRememberedOpacityKey(document, ['track'], 0, 10, 5, 0.5);
    const after = interior(document);
    // Opacity runs 1 → 0.5 over 0–5 and back to 1 over 5–10.
    expect(after.map((shape) => round(shape.opacity))).toEqual([0.9, 0.8, 0.7, 0.6, 0.5, 0.6, 0.7, 0.8, 0.9]);
    expect(after.map(({ opacity: _o, ...rest }) => rest)).toEqual(before.map(({ opacity: _o, ...rest }) => rest));
    expect(span(document).opacityKeys).toEqual([{ offset: 5, value: 0.5 }]);
    expect(span(document).baseline).toBe(JSON.stringify(document.layers[0].keys.slice(1, 10)));
    // Removing it again restores the generated keys of the plain recipe.
    setRememberedOpacityKey(document, ['track'], 0, 10, 5, null);
    expect(span(document).opacityKeys).toBeUndefined();
    expect(interior(document).map((shape) => round(shape.opacity ?? 1))).toEqual([1, 1, 1, 1, 1, 1, 1, 1, 1]);
  });

  it('a position key moves only x, through the key', () => {
    const document = spanDocument();
    setRememberedPositionKey(document, ['track'], 0, 10, 'x', 5, 200);
    // x runs 0 → 200 over 0–5 (40 a frame), then 200 → 100 (−20 a frame).
    expect(interior(document).map((shape) => round(shape.x))).toEqual([40, 80, 120, 160, 200, 180, 160, 140, 120]);
    expect(interior(document).every((shape) => shape.y === 0 && shape.fill === '#ff0000')).toBe(true);
  });

  it('adding a key between two eased intervals keeps both old eases and makes the new interval linear', () => {
    const document = spanDocument();
    setRememberedOpacityKey(document, ['track'], 0, 10, 3, 0.2);
    setRememberedInterval(document, ['track'], 0, 10, 'opacityKeys', 3, 'in');
    setRememberedInterval(document, ['track'], 0, 10, 'opacityKeys', 10, 'out');
    expect(span(document).opacityKeyEases).toEqual(['in', 'out']);
    setRememberedOpacityKey(document, ['track'], 0, 10, 6, 0.4);
    expect(span(document).opacityKeyEases).toEqual(['in', 'linear', 'out']);
    // An ease list of only "linear" is removed.
    setRememberedInterval(document, ['track'], 0, 10, 'opacityKeys', 3, 'linear');
    setRememberedInterval(document, ['track'], 0, 10, 'opacityKeys', 10, 'linear');
    expect(span(document).opacityKeyEases).toBeUndefined();
  });

  it('sets and removes the opacity easing override, changing only opacities', () => {
    const document = spanDocument(false, { opacity: 0 }, { opacity: 1 });
    editRememberedNumbers(document, ['track'], 0, 10, 'in');
    expect(span(document).opacityEase).toBe('in');
    // "in" is p², so frame 5 has opacity 0.25 while x stays linear.
    expect(round(interior(document)[4].opacity)).toBe(0.25);
    expect(interior(document)[4].x).toBe(50);
    editRememberedNumbers(document, ['track'], 0, 10, null);
    expect(span(document).opacityEase).toBeUndefined();
    expect(round(interior(document)[4].opacity)).toBe(0.5);
  });

  it('sets a fill key and a paint easing on a span with paint interpolation', () => {
    const document = spanDocument(true);
    setRememberedColorKey(document, ['track'], 0, 10, 'fill', 5, '#00ff00');
    expect(span(document).fillColorKeys).toEqual([{ offset: 5, color: '#00ff00' }]);
    expect(interior(document)[4].fill).toBe('#00ff00');
    expect(interior(document).map((shape) => shape.x)).toEqual([10, 20, 30, 40, 50, 60, 70, 80, 90]);
    editRememberedColors(document, ['track'], 0, 10, 'in-out');
    expect(span(document).paintEase).toBe('in-out');
  });

  it('eases the colour interval that closes at the span end', () => {
    const document = spanDocument(true);
    setRememberedColorKey(document, ['track'], 0, 10, 'fill', 5, '#00ff00');
    setRememberedInterval(document, ['track'], 0, 10, 'fill', 10, 'in');
    expect(span(document).fillKeyEases).toEqual(['linear', 'in']);
    // Frames 6–9 ease in from green to blue; frames 1–4 still run linearly from red to green.
    expect(interior(document)[1].fill).toBe('#996600');
    expect(interior(document)[6].fill).toBe('#00d629');
  });

  it('a paint easing change carries fill and stroke colours together, leaving the geometry', () => {
    const document = spanDocument(true, { stroke: '#000000' }, { stroke: '#ffffff' });
    const xs = interior(document).map((shape) => shape.x);
    editRememberedColors(document, ['track'], 0, 10, 'in');
    expect(interior(document).map((shape) => shape.x)).toEqual(xs);
    // Eased "in", frame 5 is less than halfway in both colours.
    expect(parseInt(interior(document)[4].fill.slice(5, 7), 16)).toBeLessThan(0x80);
    expect(parseInt(interior(document)[4].stroke.slice(1, 3), 16)).toBeLessThan(0x80);
  });

  it.each<[string, (document: Project) => void, string]>([
    ['removing an opacity key where there is none', (d) => setRememberedOpacityKey(d, ['track'], 0, 10, 4, null), 'No remembered opacity key at this frame.'],
    ['applying the easing the span already has', (d) => editRememberedNumbers(d, ['track'], 0, 10, null), 'Opacity easing already matches all selected recipes.'],
    ['a fill key without paint interpolation', (d) => setRememberedColorKey(d, ['track'], 0, 10, 'fill', 5, '#00ff00'), 'Enable the corresponding color interpolation on the remembered recipe.'],
    ['a paint easing without paint interpolation', (d) => editRememberedColors(d, ['track'], 0, 10, 'in'), 'Paint easing requires saved paint interpolation.'],
    ['an opacity above 100 percent', (d) => setRememberedOpacityKey(d, ['track'], 0, 10, 5, 1.5), 'Choose an interior frame and an opacity between 0 and 100 percent.'],
    ['an opacity key at the span end', (d) => setRememberedOpacityKey(d, ['track'], 0, 10, 10, 0.5), 'Choose an interior frame and an opacity between 0 and 100 percent.'],
    ['a position key of no axis', (d) => setRememberedPositionKey(d, ['track'], 0, 10, 'z' as 'x', 5, 1), 'Choose a position axis, interior frame and finite coordinate.'],
    ['an infinite scale', (d) => setRememberedScaleKey(d, ['track'], 0, 10, 'x', 5, Infinity), 'Choose a scale axis, an interior frame and a finite scale.'],
    ['a rotation outside the span', (d) => setRememberedTurnKey(d, ['track'], 0, 10, 'rotation', 0, 5), 'Choose an interior frame and a finite rotation or shear.'],
    ['a three-digit colour', (d) => setRememberedColorKey(d, ['track'], 0, 10, 'fill', 5, '#0f0'), 'Choose an interior frame and a six-digit RGB color.'],
    ['a gradient stop 32', (d) => setRememberedColorKey(d, ['track'], 0, 10, 32, 5, '#00ff00'), 'Choose a matched gradient stop.'],
    ['a position interval ending at no key', (d) => setRememberedInterval(d, ['track'], 0, 10, 'xKeys', 0, 'in'), 'Choose a position interval ending at a key or the last frame.'],
    ['an opacity interval ending between keys', (d) => setRememberedInterval(d, ['track'], 0, 10, 'opacityKeys', 4, 'in'), 'Choose an existing opacity interval.'],
    ['an unfinished range', (d) => editRememberedNumbers(d, ['track'], 0, 1, 'in'), 'Choose a complete remembered opacity range.'],
    ['a repeated track', (d) => editRememberedNumbers(d, ['track', 'track'], 0, 10, 'in'), 'Choose distinct original opacity tracks.'],
    ['an unknown easing', (d) => editRememberedNumbers(d, ['track'], 0, 10, 'bounce' as 'in'), 'Choose explicit opacity easing or remove its override.'],
    ['an unknown option', (d) => editRememberedNumbers(d, ['track'], 0, 10, 'in', { check: true } as object), 'Invalid opacity editing options.'],
    ['an asynchronous check', (d) => editRememberedNumbers(d, ['track'], 0, 10, 'in', { validate: (async () => undefined) as () => void }), 'Opacity validation must be synchronous.'],
    ['a check that edits again', (d) => editRememberedNumbers(d, ['track'], 0, 10, 'in', { validate: () => editRememberedNumbers(d, ['track'], 0, 10, 'out') }), 'Opacity easing cannot reenter its original source.'],
    ['a check that changes the document', (d) => editRememberedNumbers(d, ['track'], 0, 10, 'in', { validate: () => void (d.layers[0].keys = [...d.layers[0].keys]) }), 'The original opacity easing source changed.'],
    ['edited generated keys', (d) => {
      d.layers[0].keys[3].shapes[0].x = 999;
      editRememberedNumbers(d, ['track'], 0, 10, 'in');
    }, 'Refresh changed endpoints before editing opacity easing.'],
    ['a locked track', (d) => {
      d.layers[0].locked = true;
      editRememberedNumbers(d, ['track'], 0, 10, 'in');
    }, 'Choose visible unlocked original opacity tracks.'],
  ])('refuses %s and writes nothing', (_name, action, message) => {
    const document = spanDocument();
    expect(() => action(document)).toThrow(message);
    document.layers[0].locked = false;
    const after = JSON.stringify(document.layers[0].motionSpans);
    expect(after).toBe(JSON.stringify(spanDocument().layers[0].motionSpans).replace(/"id":"[^"]*"/, `"id":"${span(document).id}"`));
  });
});
