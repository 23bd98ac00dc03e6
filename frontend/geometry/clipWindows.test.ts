import { describe, expect, it } from 'vitest';
import { cos, sin } from '../base/deterministicMath';
import { clipsNearSubject } from './clipWindows';
import { clipperPaintBoolean, fixedPrecisionBoolean } from './paintBooleans';
import { paintRingsBox, type PaintPair, type PaintPolygon, type PaintRing } from './paintPrecision';
import { square } from './testShapes';

/** A closed wavy ring around the origin, at the paint precision as merged paint holds it. */
function wavyRing(points: number, radius: number, wave: number, waves: number, turn: 1 | -1): PaintRing {
  const snap = (v: number) => Math.round(v * 4096) / 4096;
  const ring = Array.from({ length: points }, (_, k): PaintPair => {
    const angle = (turn * 2 * Math.PI * k) / points;
    const r = radius + wave * sin(waves * angle);
    return [snap(r * cos(angle)), snap(r * sin(angle))];
  });
  ring.push(ring[0]);
  return ring;
}

// A long band: a wavy outer ring of 400 points around a wavy hole of 300.
const band: PaintPolygon = [wavyRing(400, 100, 3, 7, 1), wavyRing(300, 50, 2, 5, -1)];
const small = square(200, 200, 5);

const cutsOf = (subject: PaintPolygon, clips: PaintPolygon[]) => {
  const near = clipsNearSubject(clips, paintRingsBox(subject));
  return {
    near,
    windowed: clipperPaintBoolean('difference', [subject], [near], true),
    whole: fixedPrecisionBoolean('difference', [subject], [clips]),
  };
};

const pointCount = (clips: PaintPolygon[]) => clips.reduce((n, polygon) => n + polygon.reduce((m, ring) => m + ring.length, 0), 0);

describe('clips near a subject', () => {
  it.each([
    ['across the outer edge', square(98, -4, 8)],
    ['across the hole edge', square(46, 10, 7)],
    ['within the band', square(70, 5, 6)],
    ['inside the hole', square(-4, -4, 8)],
    ['a thin sliver along the outer edge', [[[95, -0.2], [105, -0.25], [105.5, 0.3], [95, 0.31], [95, -0.2]]] as PaintPolygon],
    ['spanning the band from the hole to outside', square(40, -3, 70)],
  ])('cuts a subject %s as the whole clips do, from far fewer points', (_, subject) => {
    const { near, windowed, whole } = cutsOf(subject, [band, small]);
    expect(windowed).toEqual(whole);
    expect(pointCount(near)).toBeLessThan(pointCount([band, small]) / 2);
  });

  it('hands over a box for a ring that holds the subject without meeting it', () => {
    const subject = square(70, 5, 6);
    const [outerOnly] = clipsNearSubject([[band[0]]], paintRingsBox(subject));
    expect(outerOnly).toHaveLength(1);
    expect(outerOnly[0]).toHaveLength(5);
    expect(clipperPaintBoolean('difference', [subject], [[outerOnly]], true)).toEqual([]);
  });

  it('keeps short rings, and a polygon whose outer ring keeps clear of the subject, as they are', () => {
    const far = square(500, 500, 4);
    const clips = [small, band];
    const near = clipsNearSubject(clips, paintRingsBox(far));
    expect(near[0]).toBe(small);
    expect(near[1]).toBe(band);
  });
});
