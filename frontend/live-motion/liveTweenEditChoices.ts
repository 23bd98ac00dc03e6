// What the "Edit live tween" dialog reads of the project: its first choices,
// the open paths a recipe can follow, the outer groups of grouped recipes and
// the endpoint shapes of a recipe. Plain functions of the project snapshot.
import type { MotionEasing } from '../document/easing';
import type { LiveMotionSpan } from '../document/motionRecords';
import { keyAtFrame } from '../document/project';
import type { Project, Shape } from '../document/records';
import { initialEditRow, type EditRow, type GuideChoice, type LiveEditChoices } from './liveTweenEdit';

export interface StageGuide extends GuideChoice {
  name: string;
}

/** Every open path or Bezier curve in the key each layer shows at the frame. */
export function stageGuides(project: Project, at: number): StageGuide[] {
  return project.layers.flatMap((layer) => {
    const key = keyAtFrame(layer, at);
    return key.shapes.flatMap((shape, index) =>
      (shape.kind === 'path' || shape.kind === 'bezier') && shape.closed !== true
        ? [{ layerId: layer.id, frame: key.frame, shapeId: shape.id, name: `${layer.name} · ${shape.kind} ${index + 1} · frame ${key.frame + 1}` }]
        : [],
    );
  });
}

/** The dialog's first choices: the recipe under the frame on the active track picked, every setting on Keep, and the
 * easing, cubic and guide fields filled from that recipe so that switching a setting on starts from its value. */
export function initialEditChoices(snapshot: Project, rows: EditRow[], at: number, track: string): LiveEditChoices {
  const first = initialEditRow(rows, at, track);
  const span: LiveMotionSpan | undefined = first === undefined ? undefined : rows[first].span;
  const copy = (ease: MotionEasing): MotionEasing => (typeof ease === 'string' ? ease : { ...ease });
  const path = span?.path;
  const single = path !== undefined && !(path.waypoints?.length ?? 0);
  const guide = span?.guide ? stageGuides(snapshot, at).find((entry) => entry.layerId === span.guide!.layerId && entry.frame === span.guide!.frame && entry.shapeId === span.guide!.shapeId) : undefined;
  return {
    selected: first === undefined ? [] : [first],
    include: { graphics: false, movies: false, nested: false, groups: false },
    easeOn: false,
    ease: span ? copy(span.ease) : 'linear',
    opacityMode: 'keep',
    opacityEase: copy(span?.opacityEase ?? span?.ease ?? 'linear'),
    paintMode: 'keep',
    paintEase: copy(span?.paintEase ?? span?.ease ?? 'linear'),
    trajectory: 'keep',
    cubic: single ? { startX: path.startX, startY: path.startY, endX: path.endX, endY: path.endY } : { startX: 0, startY: 0, endX: 0, endY: 0 },
    distance: single && path.distance === true,
    tangent: single && path.tangent === true,
    guide: guide ? { layerId: guide.layerId, frame: guide.frame, shapeId: guide.shapeId } : null,
    guideOffset: { x: String(span?.guide?.offset?.x ?? 0), y: String(span?.guide?.offset?.y ?? 0) },
    guideTangent: span?.guide?.tangent === true,
    removeAll: false,
    options: {},
    groupDirection: 'keep',
    groupTurns: 'keep',
    wholeTurns: 0,
    scaling: {},
    route: null,
    keys: {},
    intervals: {},
    gradient: null,
  };
}

export interface GroupEntry {
  row: number;
  groupId: string;
  text: string;
}

/** Every outer group of a grouped row's start key, and every group with a stored route. */
export function groupRouteEntries(snapshot: Project, rows: readonly EditRow[]): GroupEntry[] {
  const entries: GroupEntry[] = [];
  rows.forEach((row, index) => {
    if (!row.grouped) return;
    const layer = snapshot.layers.find((entry) => entry.id === row.layerId)!;
    const start = layer.keys.find((key) => key.frame === row.span.start)?.shapes ?? [];
    const ids = new Set<string>();
    for (const shape of start) if (shape.groups?.length) ids.add(shape.groups[0]);
    for (const binding of row.span.groupPaths ?? []) ids.add(binding.groupId);
    for (const groupId of ids) entries.push({ row: index, groupId, text: `${row.name}: ${groupId} (frames ${row.span.start + 1} to ${row.span.end + 1})` });
  });
  return entries;
}

/** The single shapes of a recipe's start and end keys; undefined where a key holds none or several. */
export function endShapes(snapshot: Project, row: EditRow): [Shape | undefined, Shape | undefined] {
  const layer = snapshot.layers.find((entry) => entry.id === row.layerId);
  const at = (frame: number) => layer?.keys.find((key) => key.frame === frame)?.shapes;
  const start = at(row.span.start);
  const end = at(row.span.end);
  return [start?.length === 1 ? start[0] : undefined, end?.length === 1 ? end[0] : undefined];
}
