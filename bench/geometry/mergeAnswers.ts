// The answers of the merged-paint benchmarks, for comparing two builds: Brush commits of the bench
// strokes in several variants and the Pencil rounds of the drawing bench (each as the worker answers
// the whole key, and as the editor's request wrapper answers it) and seeded merges of the new pieces,
// each reduced to a digest of its answer. Fresh piece ids are numbered in order of appearance, so
// that two runs of one build give the same digests.
import { createHash } from 'node:crypto';
import type { PathPoint, Shape } from '../../frontend/document/records';
import { handleGeometryRequest } from '../../frontend/geometry/geometryDispatcher';
import '../../frontend/geometry/geometryOperations';
import type { GeometryRequest, GeometryResponse } from '../../frontend/geometry/geometryProtocol';
import { requestBrushCommit, requestPencilStroke, setGeometryRunner } from '../../frontend/geometry/geometryRequests';
import { normalizePlanarArtwork } from '../../frontend/geometry/planarNormalization';
import { committedPieces, generatedStroke, mergeLayer } from './mergeLayer';

function answerOf(request: object): unknown {
  let answer: unknown;
  handleGeometryRequest({ id: 1, ...request } as never, (response: GeometryResponse) => {
    answer = response;
  });
  return answer;
}

/**
 * The answer's JSON with the ids of the key's shapes named by their place in the key and every other
 * id the generator did not give numbered in order of appearance (fresh ids are random).
 */
function answerText(answer: unknown, named: ReadonlyMap<string, string>): string {
  const fresh = new Map<string, string>();
  return JSON.stringify(answer ?? null, (name, value) => {
    if (name !== 'id' || typeof value !== 'string') return value;
    if (named.has(value)) return named.get(value);
    if (/^(s\d+|new\d*|pencil\d+)$/.test(value)) return value;
    if (!fresh.has(value)) fresh.set(value, `fresh${fresh.size}`);
    return fresh.get(value);
  });
}

/** The 500-sample Pencil stroke of the drawing bench's round. */
function pencilStroke(round: number): Shape {
  const points: PathPoint[] = Array.from({ length: 500 }, (_, i) => ({
    x: i * 1.6,
    y: 40 * Math.sin(i / 25) + ((i * 7) % 5) * 0.3,
    pressure: 0.5 + 0.5 * Math.sin(i / 40),
  }));
  return { id: `pencil${round}`, kind: 'path', x: 300 + round * 11, y: 300 + round * 17, width: 0, height: 0, rotation: 0, fill: '#6d5efc', stroke: '#292444', strokeWidth: 2, fillEnabled: false, points } as Shape;
}

/** The editor's request wrappers run the dispatcher in this thread. */
function runHere(): void {
  setGeometryRunner(async (request: GeometryRequest) => {
    const response = answerOf(request) as GeometryResponse;
    if ('error' in response) throw new Error(response.error);
    return response.result;
  });
}

/** The digests by case; `keep` is handed each answer's text as well. */
export async function mergeAnswers(keep?: (name: string, text: string) => void): Promise<Record<string, string>> {
  runHere();
  const answers: Record<string, string> = {};
  const digest = (name: string, answer: unknown, named: ReadonlyMap<string, string>) => {
    const text = answerText(answer, named);
    keep?.(name, text);
    answers[name] = createHash('sha256').update(text).digest('hex').slice(0, 16);
  };
  const { layer: raw, stroke: benchStroke } = mergeLayer();
  let key: Shape[] = raw;
  handleGeometryRequest({ id: 1, shapes: raw, preserveStrokeCurves: true }, (response: GeometryResponse) => {
    if ('result' in response) key = (response.result as (Shape | number)[]).map((entry) => (typeof entry === 'number' ? raw[entry] : entry));
  });
  const known = new Map(key.map((shape, index) => [shape.id, `key${index}`]));
  digest('key', key, new Map());
  const strokes: [string, Shape][] = [['bench', benchStroke]];
  for (const seed of [1, 2, 3, 5, 8]) for (const width of [4, 12, 30]) strokes.push([`seed${seed}w${width}`, generatedStroke(seed, width)]);
  for (const [name, stroke] of strokes) {
    const variants: [string, object][] =
      name === 'bench'
        ? [
            ['', { amount: 0.5, optimize: true, mode: 'normal' }],
            ['-amount0', { amount: 0, optimize: true, mode: 'normal' }],
            ['-amount1', { amount: 1, optimize: true, mode: 'normal' }],
            ['-amount2', { amount: 2, optimize: false, mode: 'normal' }],
            ['-plain', { amount: 0.5, optimize: false, mode: 'normal' }],
            ['-behind', { amount: 0.5, optimize: true, mode: 'behind' }],
            ['-fills', { amount: 0.5, optimize: true, mode: 'fills' }],
          ]
        : [['', { amount: 0.5, optimize: true, mode: 'normal' }]];
    for (const [suffix, variant] of variants) {
      const request = { shapes: key, brushCommit: { brush: stroke, merge: true, removeCoveredStrokes: true, ...variant }, brushRetainRoots: true, brushDisplayPadding: 2 };
      digest(`brush ${name}${suffix}`, answerOf(request), known);
      const brushCommit = request.brushCommit as Parameters<typeof requestBrushCommit>[1];
      for (const roots of [true, false]) {
        const editor = await requestBrushCommit(key, brushCommit, undefined, 2, roots).catch((error: Error) => ({ error: error.message }));
        digest(`editor ${name}${suffix}${roots ? '' : '-copies'}`, editor, known);
      }
    }
    const pieces = committedPieces(stroke);
    const merged = normalizePlanarArtwork([...key, ...pieces], new Set(pieces.map((_, k) => key.length + k)));
    // Where the pieces stand is told beside the answer the digest was first taken of.
    digest(`merge ${name}`, merged && { ...merged, places: undefined }, known);
  }
  for (let round = 1; round <= 7; round += 1) {
    const request = { shapes: key, pencil: { stroke: pencilStroke(round), mode: 'smooth', merge: true, smoothing: 50, optimize: true, viewScale: 1 } };
    digest(`pencil ${round}`, answerOf(request), known);
    const editor = await requestPencilStroke(key, request.pencil.stroke, 'smooth', true, 50, true, undefined, undefined, 1).catch((error: Error) => ({ error: error.message }));
    digest(`editor pencil ${round}`, editor, known);
  }
  return answers;
}
