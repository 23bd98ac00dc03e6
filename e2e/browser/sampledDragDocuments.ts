// Documents of the sampled stage drag tests, made by the editor's own
// remembered-motion code so that every span holds exactly the keys its recipe
// generates: a square and a two-member group moving right with the recipe
// options each handle kind needs, a square following a saved waypoint, a
// Bezier path and an even-odd polygon with node interpolation. Every document
// carries two fill-only reference marks at the corners that the tests measure
// to map document points to the page.
import { minimalProject, rectangle } from '../../frontend/document/fixtures/fixtures';
import type { MotionSpanOptions } from '../../frontend/document/motionRecords';
import type { MotionPath } from '../../frontend/document/motionPath';
import type { ContourPoint, Layer, Project, Shape } from '../../frontend/document/records';
import type { MotionRotation } from '../../frontend/document/rotation';
import { createRememberedMotion } from '../../frontend/motion/rememberedMotion';

/** The reference marks: 10 × 10 squares centred on these document points, in these colours. */
export const MARKS = [
  { centre: { x: 15, y: 15 }, fill: '#10a010' },
  { centre: { x: 945, y: 525 }, fill: '#a01010' },
];

export const BLUE = '#3366cc';
export const ORANGE = '#cc6633';

const fillOnly = (id: string, extra: Partial<Shape>): Shape => rectangle(id, { width: 100, height: 100, strokeWidth: 0, fill: BLUE, stroke: BLUE, ...extra });

function marks(): Layer {
  const shapes = MARKS.map((mark, index) => rectangle(`mark-${index}`, { x: mark.centre.x - 5, y: mark.centre.y - 5, strokeWidth: 0, fill: mark.fill, stroke: mark.fill }));
  return { id: 'marks', name: 'Marks', visible: true, locked: false, keys: [{ frame: 0, shapes }] };
}

interface Recipe {
  options?: MotionSpanOptions;
  path?: MotionPath;
  rotation?: MotionRotation;
}

/** Layer "track" with `shapes(dx)` keyed at frame 0 (dx 0) and frame 10 (dx 200), remembered linearly over frames 0–10, above the marks. */
function moving(shapes: (dx: number) => Shape[], recipe: Recipe, duration = 20): Project {
  const project = minimalProject();
  project.duration = duration;
  const track: Layer = { id: 'track', name: 'Track', visible: true, locked: false, keys: [{ frame: 0, shapes: shapes(0) }, { frame: 10, shapes: shapes(200) }] };
  project.layers = [marks(), track];
  createRememberedMotion(project, ['track'], 0, 10, 'linear', recipe);
  return project;
}

const POSE = { affine: true, pivots: true, defaultPivots: true };

/** Square "s", 100 × 100, from (100, 150) to (300, 150): at frame 4 it covers (180–280, 150–250). */
export const rootSquare = (path?: MotionPath) => moving((dx) => [fillOnly('s', { x: 100 + dx, y: 150 })], { options: POSE, ...(path ? { path } : {}) });

/**
 * Group "g" of squares "m0" at (100, 150) and "m1" at (100, 300), 100 × 100, moving by (200, 0) as one rigid group:
 * at frame 4 it covers (180–280, 150–400) about the centre (230, 275).
 */
export const rootGroup = () =>
  moving((dx) => ['m0', 'm1'].map((id, index) => fillOnly(id, { x: 100 + dx, y: 150 + index * 150, groups: ['g'] })), {
    options: POSE,
    rotation: { direction: 'shortest', turns: 0, rigidGroups: true, axisGroupScale: true, axisGroupShear: true },
  });

/** Open Bezier path "p": anchors (0, 0), (100, 0) with handles (60, −40) and (140, 40), and (200, 0), placed at (100 + dx, 200). */
const PATH_NODES: ContourPoint[] = [
  { x: 0, y: 0 },
  { x: 100, y: 0, in: { x: 60, y: -40 }, out: { x: 140, y: 40 } },
  { x: 200, y: 0 },
];

export const bezierPath = () =>
  moving((dx) => [{ ...fillOnly('p', { kind: 'bezier', x: 100 + dx, y: 200, width: 200, height: 80, strokeWidth: 4, fillEnabled: false }), nodes: structuredClone(PATH_NODES) }], {
    options: { affine: true, nodes: true },
  });

/** An outer square ring and an inner one whose first anchor has both handles. */
const RINGS: ContourPoint[][] = [
  [{ x: 0, y: 0 }, { x: 160, y: 0 }, { x: 160, y: 160 }, { x: 0, y: 160 }],
  [{ x: 40, y: 40, in: { x: 40, y: 20 }, out: { x: 40, y: 60 } }, { x: 120, y: 40 }, { x: 120, y: 120 }],
];

/** Even-odd polygon "c" of two rings, 160 × 160, placed at (100 + dx, 150). */
export const compoundPolygon = () =>
  moving((dx) => [{ ...fillOnly('c', { kind: 'polygon', fillRule: 'evenodd', x: 100 + dx, y: 150, width: 160, height: 160 }), contours: structuredClone(RINGS) }], {
    options: { affine: true, nodes: true },
  });

/** `rootSquare` following a saved waypoint 100 right of and 80 below its start position (100, 150). */
export const waypointSquare = () => rootSquare({ startX: 0, startY: 0, endX: 0, endY: 0, waypoints: [{ x: 100, y: 80 }] });

/**
 * Layer "a" with square "p" from (100, 100) and layer "b" with square "q" from (100, 300), both 100 × 100 and moving
 * by (200, 0) over frames 0–10: at frame 4 they cover (180–280, 100–200) and (180–280, 300–400) about (230, 250).
 */
export function twoTracks(): Project {
  const project = minimalProject();
  project.duration = 20;
  const layer = (id: string, shapeId: string, y: number, fill: string): Layer => ({
    id,
    name: id.toUpperCase(),
    visible: true,
    locked: false,
    keys: [0, 10].map((frame) => ({ frame, shapes: [fillOnly(shapeId, { x: 100 + frame * 20, y, fill, stroke: fill })] })),
  });
  project.layers = [marks(), layer('a', 'p', 100, BLUE), layer('b', 'q', 300, ORANGE)];
  for (const id of ['a', 'b']) createRememberedMotion(project, [id], 0, 10, 'linear', { options: POSE });
  return project;
}

/** The project with a still orange 40 × 40 square centred on `centre` on a layer above the others. */
function covered(project: Project, centre: { x: number; y: number }): Project {
  const cover = fillOnly('cover', { x: centre.x - 20, y: centre.y - 20, width: 40, height: 40, fill: ORANGE, stroke: ORANGE });
  project.layers.push({ id: 'cover', name: 'Cover', visible: true, locked: false, keys: [{ frame: 0, shapes: [cover] }] });
  return project;
}

/** `rootSquare` with its end position (300, 150) covered. */
export const coveredEnd = () => covered(rootSquare(), { x: 300, y: 150 });

/** `bezierPath` with its middle anchor at frame 4, (280, 200), covered. */
export const coveredPath = () => covered(bezierPath(), { x: 280, y: 200 });

/** Every document by name. */
export const documents: Record<string, () => Project> = { rootSquare, waypointSquare, coveredEnd, rootGroup, bezierPath, coveredPath, compoundPolygon, twoTracks };
