// The whole-layer normalisation (a worker request with no kind) on the generated Brush layer of
// mergeLayer.ts, for several seeds: the time of each request and a digest of its answer, so that
// two builds can be compared for speed and for identical results. The local row adds one stroke to the
// merged layer and times the key normalised whole against the key normalised around the stroke.
import type { Shape } from '../../frontend/document/records';
import { handleGeometryRequest } from '../../frontend/geometry/geometryDispatcher';
import '../../frontend/geometry/geometryOperations';
import type { GeometryRequest, GeometryResponse } from '../../frontend/geometry/geometryProtocol';
import { paintedPieces } from '../../frontend/geometry/testShapes';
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

export interface LocalKeyFigure {
  seed: number;
  shapes: number;
  edited: number;
  /** Times of the whole-key request and of the request normalising around the edit, alternated round by round. */
  wholeMs: number[];
  localMs: number[];
  wholeMedian: number;
  localMedian: number;
  /** Pieces whose paint, area or place differ between the two answers, or stroke and fill pairs stacked the other way. */
  differing: number;
  /** The same count between the merged layer without the stroke and its own whole normalisation. */
  baseDrift: number;
}

function request(request: GeometryRequest): unknown {
  let answer: unknown;
  handleGeometryRequest(request, (response: GeometryResponse) => {
    if ('error' in response) throw new Error(response.error);
    answer = response.result;
  });
  return answer;
}

function answeredShapes(input: Shape[], answer: unknown): Shape[] {
  return (answer as (Shape | number)[]).map((entry) => (typeof entry === 'number' ? input[entry] : entry));
}

const median = (list: number[]) => [...list].sort((a, b) => a - b)[list.length >> 1];

/**
 * One stroke's committed pieces added on top of the generated layer once it is merged paint (normalised
 * whole until its piece count holds), then the key normalised whole and normalised around the stroke,
 * alternately for the given rounds; and how far the two answers paint differently.
 */
export function measureLocalKey(seeds: number[], rounds = 5): LocalKeyFigure[] {
  return seeds.map((seed) => {
    const { layer, stroke } = mergeLayer(seed);
    let base = layer;
    for (let pass = 0; pass < 4; pass += 1) {
      const next = answeredShapes(base, request({ id: 1, shapes: base, preserveStrokeCurves: true }));
      const settled = next.length === base.length;
      base = next;
      if (settled) break;
    }
    const pieces = committedPieces(stroke);
    const key = [...base, ...pieces];
    const edit = { edited: pieces.map((_, k) => base.length + k), vacated: [] };
    const wholeMs: number[] = [];
    const localMs: number[] = [];
    let whole: unknown;
    let local: unknown;
    for (let round = 0; round < rounds; round += 1) {
      let start = performance.now();
      whole = request({ id: 1, shapes: key, preserveStrokeCurves: true });
      wholeMs.push(Math.round(performance.now() - start));
      start = performance.now();
      local = request({ id: 1, shapes: key, editedKey: edit, preserveStrokeCurves: true });
      localMs.push(Math.round(performance.now() - start));
    }
    const unmatched = (x: string[], y: string[]) => {
      const left = new Map<string, number>();
      for (const text of y) left.set(text, (left.get(text) ?? 0) + 1);
      return x.filter((text) => {
        const count = left.get(text) ?? 0;
        left.set(text, count - 1);
        return count <= 0;
      }).length;
    };
    const difference = (x: Shape[], y: Shape[]) => {
      const [a, b] = [paintedPieces(x), paintedPieces(y)];
      return unmatched(a.pieces, b.pieces) + unmatched(b.pieces, a.pieces) + unmatched(a.order, b.order) + unmatched(b.order, a.order);
    };
    const differing = difference(answeredShapes(key, whole), answeredShapes(key, local));
    // The whole normalisation of the merged layer without the stroke, against the layer itself.
    const baseDrift = difference(answeredShapes(base, request({ id: 1, shapes: base, preserveStrokeCurves: true })), base);
    return { seed, shapes: key.length, edited: pieces.length, wholeMs, localMs, wholeMedian: median(wholeMs), localMedian: median(localMs), differing, baseDrift };
  });
}
