// The whole-layer normalisation (a worker request with no kind) on the generated Brush layer of
// mergeLayer.ts, for several seeds: the time of each request and a digest of its answer, so that
// two builds can be compared for speed and for identical results.
import type { Shape } from '../../frontend/document/records';
import { handleGeometryRequest } from '../../frontend/geometry/geometryDispatcher';
import '../../frontend/geometry/geometryOperations';
import type { GeometryResponse } from '../../frontend/geometry/geometryProtocol';
import { committedPieces, mergeLayer } from './mergeLayer';

/** The answer without its fresh ids: ids are made anew on every run. */
function digest(answer: unknown): string {
  const text = JSON.stringify(answer, (key, value) => (key === 'id' ? undefined : value));
  let hash = 2166136261;
  for (let k = 0; k < text.length; k += 1) hash = Math.imul(hash ^ text.charCodeAt(k), 16777619) >>> 0;
  return `${text.length}:${hash.toString(16)}`;
}

export function measureWholeKey(seeds: number[]): { seed: number; shapes: number; ms: number; digest: string; error?: string }[] {
  return seeds.map((seed) => {
    const { layer, stroke } = mergeLayer(seed);
    const key: Shape[] = [...layer, ...committedPieces(stroke)];
    let answer: unknown;
    let error: string | undefined;
    const start = performance.now();
    handleGeometryRequest({ id: 1, shapes: key, preserveStrokeCurves: true }, (response: GeometryResponse) => {
      if ('error' in response) error = response.error;
      else answer = response.result;
    });
    const ms = performance.now() - start;
    return { seed, shapes: key.length, ms: Math.round(ms), digest: digest(answer ?? error), ...(error ? { error } : {}) };
  });
}
