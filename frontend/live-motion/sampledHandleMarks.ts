// What the sampled stage draws for the handles a press can take: route and
// pivot markers, the anchors and handles of the picked path, and the pose
// handles. Each is a list of plain marks (circles, squares, diamonds, lines
// and outlines with sizes in canvas-box pixels) so the stage painter only
// strokes them and the choice of marks can be read without a canvas.
import type { Point, Shape } from '../document/records';
import type { PoseHandles } from './sampledHandleGestures';
import { SAMPLED_POINT_TWINS, sampledPointSpots, type HandlePart, type SampledPointTwin } from './sampledNodes';
import { routeValuePoint, type SavedRouteMarker } from './sampledRouteCommands';

/** Every mark is outlined in this colour, with lines of `HANDLE_LINE_WIDTH` canvas-box pixels. */
export const HANDLE_OUTLINE = '#007eaa';
export const HANDLE_LINE_WIDTH = 1.5;
/** The fill of a marker's proposed position. */
export const PROPOSED_FILL = '#ffbf66';
/** The fill of an unselected mark. */
export const PLAIN_FILL = '#ffffff';

export type HandleMark =
  | { mark: 'line'; from: Point; to: Point }
  | { mark: 'circle'; at: Point; radius: number; fill: string }
  /** A square of side `side` centred on `at`. */
  | { mark: 'square'; at: Point; side: number; fill: string }
  /** A diamond whose corners lie `half` away from `at` along both axes. */
  | { mark: 'diamond'; at: Point; half: number; fill: string }
  | { mark: 'outline'; points: Point[] };

/**
 * A route or pivot marker in document coordinates: a line from the route's anchor to a cubic control's saved point,
 * a plain circle at the saved position, and a smaller filled circle at the proposed one (`proposed`, an edit value;
 * the saved value when none).
 */
export function routeMarkerMarks(marker: SavedRouteMarker, proposed: Point | null): HandleMark[] {
  const at = proposed === null ? marker.at : routeValuePoint(marker, proposed);
  return [
    ...(marker.anchor === null ? [] : [{ mark: 'line' as const, from: { ...marker.anchor }, to: { ...marker.at } }]),
    { mark: 'circle', at: { ...marker.at }, radius: 5, fill: PLAIN_FILL },
    { mark: 'circle', at, radius: 3, fill: PROPOSED_FILL },
  ];
}

/** The point chosen in a twin's panel: its ring and node index, and for handles the part. */
export interface ChosenPoint {
  contour?: number;
  node: number;
  part?: HandlePart;
}

/**
 * The points of a twin on the picked shape, in document coordinates: a circle at every node of every ring (filled
 * for the chosen node), or for the handle twins a line from the chosen node's anchor to each offered handle and a
 * circle at the handle (filled for the chosen part).
 */
export function pointMarks(shape: Shape | undefined, twin: SampledPointTwin, chosen: ChosenPoint | null, coupled: boolean): HandleMark[] {
  const traits = SAMPLED_POINT_TWINS[twin];
  const spots = sampledPointSpots(shape, twin, chosen, coupled);
  const fill = (selected: boolean) => (selected ? HANDLE_OUTLINE : PLAIN_FILL);
  if (!traits.handle) {
    return spots.map((spot) => ({
      mark: 'circle',
      at: spot.point,
      radius: 4,
      fill: fill(chosen !== null && chosen.node === spot.node && (chosen.contour ?? 0) === spot.contour),
    }));
  }
  return spots.flatMap((spot): HandleMark[] => [
    { mark: 'line', from: spot.anchor!, to: spot.point },
    { mark: 'circle', at: spot.point, radius: 4, fill: fill(chosen?.part === spot.part) },
  ]);
}

/** The pose handles of the current option, in canvas-box pixels. */
export function poseHandleMarks(handles: PoseHandles): HandleMark[] {
  const marks: HandleMark[] = [];
  if (handles.skew) {
    marks.push({ mark: 'outline', points: handles.skew.outline });
    for (const { point } of handles.skew.handles) marks.push({ mark: 'diamond', at: point, half: 5, fill: PLAIN_FILL });
  }
  for (const { point } of handles.scale ?? []) marks.push({ mark: 'square', at: point, side: 8, fill: PLAIN_FILL });
  if (handles.rotation) {
    const { center, knob } = handles.rotation;
    marks.push({ mark: 'line', from: center, to: knob }, { mark: 'circle', at: knob, radius: 6, fill: PLAIN_FILL });
  }
  return marks;
}
