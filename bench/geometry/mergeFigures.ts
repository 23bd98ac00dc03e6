// Benchmark figures of merged paint, for headless Chromium and the desktop web view: one 300-sample brush stroke merged into a layer of 1,000
// committed brush strokes (the seeded planar normalisation a brush commit runs, and the whole
// brushCommit request through the worker's dispatcher), the normalisation
// of the whole key as the worker answers it, and the Clipper Booleans of the new stroke's outline
// with every piece it meets (the direct counterpart of the merge in the native Clipper bench).
import type { Shape } from '../../frontend/document/records';
import { handleGeometryRequest } from '../../frontend/geometry/geometryDispatcher';
import '../../frontend/geometry/geometryOperations';
import type { GeometryResponse } from '../../frontend/geometry/geometryProtocol';
import { clipperPaintBoolean } from '../../frontend/geometry/paintBooleans';
import type { PaintPolygon } from '../../frontend/geometry/paintPrecision';
import { normalizePlanarArtwork } from '../../frontend/geometry/planarNormalization';
import { paddedStageBounds, shapeFillPolygons } from '../../frontend/geometry/shapeFillRegions';
import { committedPieces, generatedStroke, mergeLayer } from './mergeLayer';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time(rounds: number, work: () => void): number[] {
  const times: number[] = [];
  for (let round = 0; round < rounds; round += 1) {
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  return times;
}

export interface MergeOptions {
  wholeRounds?: number;
  withPairs?: boolean;
  /** Rounds of the planar merge and of the brushCommit request (7 when not given). */
  rounds?: number;
  /** Another new stroke: the one the generator draws for this seed, at `strokeWidth` (12 when not given). */
  strokeSeed?: number;
  strokeWidth?: number;
}

export async function measureMerge(options: MergeOptions = {}) {
  const { layer: raw, stroke: defaultStroke } = mergeLayer();
  const stroke = options.strokeSeed === undefined ? defaultStroke : generatedStroke(options.strokeSeed, options.strokeWidth ?? 12);
  const rounds = options.rounds ?? 7;
  // The layer as the editor keeps it: normalised once (untimed).
  let normalisedKey: Shape[] = raw;
  handleGeometryRequest({ id: 1, shapes: raw, preserveStrokeCurves: true }, (response: GeometryResponse) => {
    if ('result' in response) normalisedKey = (response.result as (Shape | number)[]).map((entry) => (typeof entry === 'number' ? raw[entry] : entry));
  });
  const pieces = committedPieces(stroke);
  const key = [...normalisedKey, ...pieces];
  const seeds = new Set(pieces.map((_, k) => normalisedKey.length + k));
  let answered = false;
  let taken = 0;
  const merge = time(rounds, () => {
    const result = normalizePlanarArtwork(key, seeds);
    answered = result !== undefined;
    taken = result?.taken.length ?? 0;
  });
  // The whole brushCommit request as the editor sends it: smoothing, outline, paint mode and merge.
  let commitError: string | undefined;
  let commitOverlap = false;
  let commitShapes = 0;
  const commit = time(rounds, () => {
    handleGeometryRequest(
      {
        id: 1,
        shapes: normalisedKey,
        brushCommit: { brush: stroke, amount: 0.5, merge: true, mode: 'normal', optimize: true, removeCoveredStrokes: true },
        brushRetainRoots: true,
        brushDisplayPadding: 2,
      },
      (response: GeometryResponse) => {
        if ('error' in response) commitError = response.error;
        else {
          const result = response.result as { shapes: unknown[]; retainedOverlap?: true };
          commitOverlap = result.retainedOverlap === true;
          commitShapes = result.shapes.length;
        }
      },
    );
  });
  let wholeError: string | undefined;
  const whole = time(options.wholeRounds ?? 3, () => {
    handleGeometryRequest({ id: 1, shapes: key, preserveStrokeCurves: true }, (response: GeometryResponse) => {
      if ('error' in response) wholeError = response.error;
    });
  });
  // The new outline against every piece whose box it meets: union, intersection, difference.
  const box = paddedStageBounds(pieces[0]);
  const outline = shapeFillPolygons(pieces[0]) as PaintPolygon[];
  const pairs: [PaintPolygon, PaintPolygon][] = [];
  let unreadable = 0;
  for (const shape of normalisedKey) {
    const b = paddedStageBounds(shape);
    if (b.right < box.left || b.left > box.right || b.bottom < box.top || b.top > box.bottom) continue;
    try {
      for (const polygon of shapeFillPolygons(shape)) pairs.push([outline[0], polygon]);
    } catch {
      unreadable += 1;
    }
  }
  // Pairs that Clipper refuses at the paint precision (slivers) are left out of the timed rounds.
  const usable = pairs.filter(([a, b]) => {
    try {
      clipperPaintBoolean('union', a, [b], true);
      clipperPaintBoolean('intersection', a, [b], true);
      clipperPaintBoolean('difference', a, [b], true);
      return true;
    } catch {
      return false;
    }
  });
  pairs.length = 0;
  pairs.push(...usable);
  const clipper = time(7, () => {
    for (const [a, b] of pairs) {
      clipperPaintBoolean('union', a, [b], true);
      clipperPaintBoolean('intersection', a, [b], true);
      clipperPaintBoolean('difference', a, [b], true);
    }
  });
  return {
    layerPieces: normalisedKey.length,
    strokePieces: pieces.length,
    mergeMs: median(merge),
    mergeRoundsMs: merge,
    mergeAnswered: answered,
    mergeTaken: taken,
    brushCommitMs: median(commit),
    brushCommitRoundsMs: commit,
    brushCommitError: commitError,
    brushCommitRetainedOverlap: commitOverlap,
    brushCommitShapes: commitShapes,
    wholeKeyMs: median(whole),
    wholeKeyRoundsMs: whole,
    wholeKeyError: wholeError,
    clipperPairs: pairs.length,
    piecesWithoutFillRegion: unreadable,
    clipperMs: median(clipper),
    pairsJson: options.withPairs === false ? undefined : JSON.stringify(pairs),
  };
}
