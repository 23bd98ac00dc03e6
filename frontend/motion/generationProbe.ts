// Fixed spans through motion key generation, answered as JSON text, so that
// two JavaScript engines can be compared byte for byte.
import { cos, radians, sin } from '../base/deterministicMath';
import { cloneJson } from '../base/plainData';
import type { MotionEasing } from '../document/easing';
import type { MotionRecipe } from '../document/motionRecords';
import type { Layer, Project, Shape, SymbolDefinition } from '../document/records';
import { generateMotionKeys, type GenerationRecipe } from './motionGeneration';
import { applyMotionRecipe } from './motionRecipe';

function rect(id: string, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'rectangle', x: 0, y: 0, width: 20, height: 10, rotation: 0, strokeWidth: 1, fill: '#336699', stroke: '#000000', points: [], ...extra };
}

function instance(id: string, symbolId: string, extra: Partial<Shape> = {}): Shape {
  return { ...rect(id), kind: 'symbol', symbolId, ...extra };
}

function polygon(id: string, dx: number, scale: number): Shape {
  const ring = [
    [0, 0],
    [30, 0],
    [40, 20],
    [10, 25],
  ].map(([x, y]) => ({ x: dx + x * scale, y: y * scale }));
  return { ...rect(id), kind: 'polygon', contours: [ring] };
}

const library: SymbolDefinition[] = [
  { id: 'leaf', name: 'Leaf', width: 4, height: 4, shapes: [rect('l')], timeline: { duration: 7, keys: [] } },
  { id: 'twig', name: 'Twig', width: 8, height: 8, shapes: [instance('t', 'leaf', { symbolPlayback: { mode: 'movie', firstFrame: 2 } })], timeline: { duration: 11, keys: [] } },
  { id: 'branch', name: 'Branch', width: 9, height: 9, shapes: [instance('b', 'twig')], timeline: { duration: 13, keys: [] } },
];

interface ProbeSpan {
  name: string;
  start: number;
  end: number;
  ease: MotionEasing;
  keys: [Shape[], Shape[]];
  recipe?: GenerationRecipe;
  stored?: Omit<MotionRecipe, 'ease'>;
}

/** The offset (dx, dy) from (x, y) turned by `degrees`. */
function turned(x: number, y: number, dx: number, dy: number, degrees: number): { x: number; y: number } {
  const c = cos(radians(degrees));
  const s = sin(radians(degrees));
  return { x: x + dx * c - dy * s, y: y + dx * s + dy * c };
}

const cubic: MotionEasing = { kind: 'cubic', x1: 0.42, y1: 0, x2: 0.58, y2: 1 };
const overshoot: MotionEasing = { kind: 'cubic', x1: 0.1, y1: 0.7, x2: 0.3, y2: 0.95 };

export const PROBE_SPANS: ProbeSpan[] = [
  { name: 'straight', start: 3, end: 17, ease: 'linear', keys: [[rect('a', { x: -12.5, y: 7 })], [rect('a', { x: 311.25, y: -40.125, opacity: 0.3 })]] },
  { name: 'easing curves', start: 0, end: 23, ease: cubic, keys: [[rect('a', { x: 1 / 3 })], [rect('a', { x: 1000 / 7, y: 2 / 3 })]], recipe: { opacityEase: 'in-out' } },
  {
    name: 'rotation with turns',
    start: 0,
    end: 19,
    ease: overshoot,
    keys: [[rect('a', { rotation: 13.7 })], [rect('a', { rotation: -271.3, x: 5 })]],
    recipe: { rotation: { direction: 'counterclockwise', turns: 3 } },
  },
  {
    name: 'affine and paint',
    start: 0,
    end: 16,
    ease: 'out',
    keys: [
      [rect('a', { transform: [1.2, 0.3, -0.4, 0.9], fill: '#123456', stroke: '#fedcba' })],
      [rect('a', { transform: [0.7, -0.6, 0.5, 1.7], rotation: 33, fill: '#a0b0c0', stroke: '#010203' })],
    ],
    recipe: { options: { affine: true, paint: true }, paintEase: 'in' },
  },
  {
    name: 'polygon nodes',
    start: 0,
    end: 12,
    ease: 'in-out',
    keys: [[polygon('p', 0, 1)], [polygon('p', 50, 1.7)]],
    recipe: { options: { nodes: true, contourAreas: true, contourEdges: true } },
  },
  {
    name: 'nested symbol clocks',
    start: 0,
    end: 29,
    ease: 'linear',
    keys: [
      [instance('i', 'branch', { symbolPlayback: { mode: 'loop', firstFrame: 5 }, instanceTint: { color: '#ff8000', amount: 0.2 } }), instance('j', 'leaf', { symbolPlayback: { mode: 'once', firstFrame: 1 } })],
      [instance('i', 'branch', { x: 90, symbolPlayback: { mode: 'loop', firstFrame: 8 }, instanceBlur: 7 }), instance('j', 'leaf', { y: 45 })],
    ],
  },
  {
    name: 'curved path',
    start: 0,
    end: 25,
    ease: cubic,
    keys: [[rect('a', { x: 12, y: 300 })], [rect('a', { x: 380, y: 40, rotation: 30 })]],
    recipe: { path: { startX: 150, startY: -260, endX: -40, endY: 220, distance: true } },
  },
  {
    name: 'orient to path',
    start: 0,
    end: 18,
    ease: 'in',
    keys: [[rect('a', { x: 5, y: 5 })], [rect('a', { x: 300, y: 220 })]],
    recipe: {
      path: { startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 120, y: -30 }, { x: 200, y: 160 }], curvedWaypoints: true, tangent: true, headingOffset: 12.5 },
    },
  },
  {
    name: 'group motion',
    start: 0,
    end: 15,
    ease: 'out',
    keys: [
      [rect('a', { x: 10, y: 10, groups: ['g'] }), rect('b', { x: 40, y: 25, groups: ['g'] }), rect('c', { x: 200, y: 9 })],
      [rect('a', { x: 110, y: 60, rotation: 130, groups: ['g'] }), rect('b', { ...turned(110, 60, 30, 15, 130), rotation: 130, groups: ['g'] }), rect('c', { x: 20, y: 90 })],
    ],
    recipe: { rotation: { direction: 'shortest', turns: 0, rigidGroups: true } },
  },
  {
    name: 'channel keys',
    start: 0,
    end: 21,
    ease: 'linear',
    keys: [[rect('a')], [rect('a', { x: 77.7, y: 3 })]],
    stored: {
      xKeys: [
        { offset: 5, value: 123.456 },
        { offset: 13, value: -9.75 },
      ],
      xKeyEases: ['in', cubic, 'out'],
      options: { paint: true },
      fillColorKeys: [{ offset: 8, color: '#ff00ff' }],
      fillKeyEases: [overshoot, 'in-out'],
    },
  },
];

function documentFor(span: ProbeSpan): Project {
  const layer: Layer = {
    id: 'track',
    name: 'Track',
    visible: true,
    locked: false,
    keys: [
      { frame: 0, shapes: span.start === 0 ? cloneJson(span.keys[0]) : [] },
      ...(span.start === 0 ? [] : [{ frame: span.start, shapes: cloneJson(span.keys[0]) }]),
      { frame: span.end, shapes: cloneJson(span.keys[1]) },
    ],
  };
  return {
    schemaVersion: 60,
    id: 'probe',
    name: 'Probe',
    width: 400,
    height: 300,
    fps: 24,
    background: '#ffffff',
    duration: 40,
    layers: [layer],
    assets: [],
    symbols: cloneJson(library),
  };
}

/** Every span's generated key list as JSON text, one entry per span. */
export function runGenerationProbe(): [string, string][] {
  return PROBE_SPANS.map((span) => {
    const document = documentFor(span);
    if (span.stored) applyMotionRecipe(document, ['track'], span.start, span.end, { ease: span.ease, ...span.stored });
    else generateMotionKeys(document, ['track'], span.start, span.end, span.ease, span.recipe ?? {});
    return [span.name, JSON.stringify(document.layers[0].keys)];
  });
}
