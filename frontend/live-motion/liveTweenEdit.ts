// "Edit live tween": the recipe rows a dialog lists, the merge of group
// rotation changes, the edit of one independent group route, the rebuilt
// interval easings of keyed properties, and the change requests built from
// the dialog's choices. Settings left on Keep stay specific to each recipe;
// a change field without a value removes that field from the span.
import { assertPlainData, contentStamp, isPlainRecord } from '../base/plainData';
import { validateMotionEasing, type MotionEasing } from '../document/easing';
import type { GroupPathBinding } from '../document/groupPaths';
import { validateGroupPaths } from '../document/groupPaths';
import type { MotionPath } from '../document/motionPath';
import { CHANNEL_LISTS, COLOR_LISTS, type ChannelKey, type ColorKey, type GradientColorTrack, type LiveMotionSpan, type MotionSpanOptions } from '../document/motionRecords';
import type { GradientStop, Layer, Project, Shape } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import { validateProject } from '../document/validateProject';
import { matchGradientStops } from '../motion/gradientStops';
import { independentGroupRoute } from '../motion/groupRoutes';
import { LIVE_TWEEN_OPTIONS } from './liveTweenCheck';

/** One live span of the snapshot as the dialog lists it. */
export interface EditRow {
  layerId: string;
  spanId: string;
  name: string;
  span: LiveMotionSpan;
  available: boolean;
  graphic: boolean;
  movie: boolean;
  nested: boolean;
  grouped: boolean;
  plainEnabled: boolean;
}

export interface EditInclusions {
  graphics: boolean;
  movies: boolean;
  nested: boolean;
  groups: boolean;
}

export const NO_INCLUSIONS: Readonly<EditInclusions> = Object.freeze({ graphics: false, movies: false, nested: false, groups: false });

/** Every live span of every layer, in layer order then span order. */
export function liveEditRows(project: Project): EditRow[] {
  return project.layers.flatMap((layer) =>
    (layer.liveMotionSpans ?? []).map((span) => {
      const open = layer.visible && !layer.locked;
      const continuity = span.symbolContinuity;
      const grouped = span.rotation?.rigidGroups === true;
      return {
        layerId: layer.id,
        spanId: span.id,
        name: layer.name,
        span,
        available: open && (continuity === undefined || continuity === 'graphics' || continuity === 'movies' || continuity === 'movie-trees'),
        graphic: continuity === 'graphics',
        movie: continuity === 'movies',
        nested: continuity === 'movie-trees',
        grouped,
        plainEnabled: open && !grouped && continuity === undefined,
      };
    }),
  );
}

export function isEditableRow(row: EditRow, include: EditInclusions): boolean {
  return (
    row.available && (!row.graphic || include.graphics) && (!row.movie || include.movies) && (!row.nested || include.nested) && (!row.grouped || include.groups)
  );
}

function keyShapes(project: Project, layerId: string, frame: number): Shape[] {
  return project.layers.find((layer) => layer.id === layerId)?.keys.find((key) => key.frame === frame)?.shapes ?? [];
}

/** Exactly one row is selected, it may be edited, and its start key holds one ungrouped item: the key editors apply. */
export function singleRecipeScope(project: Project, rows: readonly EditRow[], selected: readonly number[], include: EditInclusions): EditRow | undefined {
  if (selected.length !== 1) return undefined;
  const row = rows[selected[0]];
  if (!row) return undefined;
  const allowed = row.plainEnabled || ((row.graphic || row.movie || row.nested) && isEditableRow(row, include));
  const shapes = keyShapes(project, row.layerId, row.span.start);
  return allowed && shapes.length === 1 && (shapes[0].groups?.length ?? 0) === 0 ? row : undefined;
}

/** The row selected at opening: the plain-enabled span around the frame on the opening layer, else that layer's first, else the first. */
export function initialEditRow(rows: readonly EditRow[], at: number, track: string): number | undefined {
  const plain = rows.map((row, index) => [row, index] as const).filter(([row]) => row.plainEnabled);
  const own = plain.filter(([row]) => row.layerId === track);
  const found = own.find(([row]) => row.span.start <= at && at <= row.span.end) ?? own[0] ?? plain[0];
  return found?.[1];
}

const EASING_NAMES: Record<string, string> = { linear: 'Linear', in: 'Ease in', out: 'Ease out', 'in-out': 'Ease in and out' };

export function easingName(ease: MotionEasing): string {
  return typeof ease === 'string' ? (EASING_NAMES[ease] ?? ease) : 'Custom cubic';
}

function channelEaseText(ease: MotionEasing | undefined): string {
  return ease === undefined ? 'Inherit geometry' : easingName(ease);
}

/** The ticked interpolation options by their box labels, without the boxes' requirement notes. */
function optionsText(options: MotionSpanOptions | undefined): string {
  const names = LIVE_TWEEN_OPTIONS.filter(([key]) => options?.[key] !== undefined && options[key] !== false).map(([, label]) => label.replace(/ \(requires [^)]*\)$/, ''));
  return names.length > 0 ? names.join(', ') : 'none';
}

const DIRECTION_NAMES = { shortest: 'Shortest', clockwise: 'Clockwise', counterclockwise: 'Counterclockwise' } as const;

/** The rotation as the dialog's fields name it: direction, extra turns and the group modes. */
function rotationText(rotation: MotionRotation | undefined): string {
  if (!rotation) return 'Shortest';
  const parts: string[] = [DIRECTION_NAMES[rotation.direction] ?? rotation.direction];
  if (rotation.turns !== 0) parts.push(`${rotation.turns} extra ${Math.abs(rotation.turns) === 1 ? 'turn' : 'turns'}`);
  if (rotation.rigidGroups) parts.push(rotation.groupDepth === undefined ? 'rigid groups' : `rigid groups to depth ${rotation.groupDepth}`);
  if (rotation.uniformGroupScale) parts.push('uniform group scaling');
  if (rotation.axisGroupScale) parts.push('independent group axis scaling');
  if (rotation.axisGroupShear) parts.push('shared group shear');
  if (rotation.savedGroupPivots) parts.push('saved group pivots');
  if (rotation.rigidPivot) parts.push('saved rigid pivot');
  return parts.join(', ');
}

function pathText(project: Project, span: LiveMotionSpan): string {
  if (span.guide) {
    const guideLayer = project.layers.find((layer) => layer.id === span.guide!.layerId);
    return `Linked stage guide · ${guideLayer?.name ?? span.guide.layerId}`;
  }
  const path = span.path;
  if (!path) return 'Straight interpolation (no path)';
  const waypoints = path.waypoints?.length ?? 0;
  let text = waypoints > 0 ? `${path.curvedWaypoints ? 'Curved' : 'Straight'} waypoint route (${waypoints} waypoints)` : 'Single cubic';
  text += `; ${path.distance ? 'distance' : 'parameter'} timing`;
  if (path.tangent) text += '; tangent heading';
  if (path.waypointTangents) text += '; custom handles';
  if (path.headingOffset !== undefined) text += '; saved heading correction';
  return text;
}

function rowSuffix(row: EditRow, include: EditInclusions): string {
  if (!row.available) return ' — show and unlock this track to edit.';
  if (row.graphic) return include.graphics ? ' — authored graphic clocks stay unchanged.' : ' — explicitly include graphic recipes to edit.';
  if (row.movie) return include.movies ? ' — authored movie playback stays unchanged.' : ' — explicitly include movie-clip recipes to edit.';
  if (row.nested) return include.nested ? ' — authored nested movie clocks stay unchanged.' : ' — explicitly include nested movie recipes to edit.';
  if (row.grouped && !include.groups) return ' — explicitly include complete-group recipes to edit.';
  return '';
}

/** The note under a recipe's box: its saved settings and what it needs to be edited. */
export function recipeNote(project: Project, row: EditRow, include: EditInclusions): string {
  const span = row.span;
  return (
    `Original easing: ${easingName(span.ease)}. Opacity: ${channelEaseText(span.opacityEase)}. Paint: ${channelEaseText(span.paintEase)}. ` +
    `Path: ${pathText(project, span)}. Options: ${optionsText(span.options)}. Rotation: ${rotationText(span.rotation)}` +
    rowSuffix(row, include)
  );
}

/** The start gradient's stops as the motion engine pairs them with the end's under the span's options, when it can. */
export function matchedStartStops(a: Shape, b: Shape, span: LiveMotionSpan): GradientStop[] | undefined {
  if (!a.gradient || !b.gradient) return undefined;
  const options = span.options ?? {};
  try {
    const [start, end] = options.gradientStops
      ? matchGradientStops(a.gradient, b.gradient, options.gradientStops, options.gradientPremultiplied === true)
      : [a.gradient.stops, b.gradient.stops];
    return start.length === end.length && start.length > 0 ? start : undefined;
  } catch {
    return undefined;
  }
}

/** The matched stops of a recipe whose both end keys hold one item. */
function recipeStops(project: Project, row: EditRow): GradientStop[] | undefined {
  const [a] = keyShapes(project, row.layerId, row.span.start);
  const [b] = keyShapes(project, row.layerId, row.span.end);
  return a && b ? matchedStartStops(a, b, row.span) : undefined;
}

// ------------------------------------------------------------ group header

const HEADER_KEYS = new Set(['direction', 'turns', 'rigidGroups', 'groupDepth', 'uniformGroupScale', 'axisGroupScale', 'axisGroupShear', 'savedGroupPivots', 'rigidPivot']);
const CHANGE_KEYS = new Set(['direction', 'turns', 'uniformGroupScale', 'axisGroupScale', 'axisGroupShear']);
export type ScalingMode = 'enable' | 'disable' | 'remove';
export interface GroupHeaderChanges {
  direction?: MotionRotation['direction'];
  turns?: number;
  uniformGroupScale?: ScalingMode;
  axisGroupScale?: ScalingMode;
  axisGroupShear?: ScalingMode;
}

function enumerableFields(record: object): boolean {
  return Object.getOwnPropertyNames(record).every((key) => Object.prototype.propertyIsEnumerable.call(record, key));
}

/** A new rotation header of a complete-group recipe with the group changes applied. */
export function mergeGroupRotationHeader(original: unknown, changes: unknown): MotionRotation {
  const plain = (value: unknown) => isPlainRecord(value) || (typeof value === 'object' && value !== null && Object.getPrototypeOf(value) === null);
  if (!plain(original) || !plain(changes)) throw new Error('Choose original group header data.');
  const header = original as Record<string, unknown>;
  if (header.rigidGroups !== true || !('direction' in header) || !('turns' in header) || !Object.keys(header).every((key) => HEADER_KEYS.has(key))) {
    throw new Error('Choose an original complete-group live header.');
  }
  if (!enumerableFields(header) || Object.values(header).some((value) => typeof value === 'object' && value !== null)) {
    throw new Error('Choose supported original group header data fields.');
  }
  const change = changes as Record<string, unknown>;
  const names = Object.getOwnPropertyNames(change);
  if (names.length === 0 || !names.every((key) => CHANGE_KEYS.has(key))) throw new Error('Choose explicit supported group header changes.');
  if (!enumerableFields(change)) throw new Error('Choose original group header change data.');
  const merged = Object.assign(Object.create(Object.getPrototypeOf(header)) as Record<string, unknown>, header);
  if ('direction' in change) {
    if (!['shortest', 'clockwise', 'counterclockwise'].includes(change.direction as string)) throw new Error('Choose a supported group rotation direction.');
    merged.direction = change.direction;
  }
  if ('turns' in change) {
    const turns = change.turns;
    if (!Number.isSafeInteger(turns) || (turns as number) < 0 || !Number.isSafeInteger((turns as number) * 360)) throw new Error('Choose finite safe whole group turns.');
    merged.turns = turns;
  }
  for (const flag of ['uniformGroupScale', 'axisGroupScale', 'axisGroupShear'] as const) {
    if (!(flag in change)) continue;
    const mode = change[flag];
    if (mode === 'enable') merged[flag] = true;
    else if (mode === 'disable') merged[flag] = false;
    else if (mode === 'remove') delete merged[flag];
    else throw new Error('Choose an explicit group scaling mode.');
  }
  return merged as unknown as MotionRotation;
}

// ------------------------------------------------------ independent routes

export type RouteAction = 'set' | 'remove' | 'timing';
export interface RouteControls {
  startX: number;
  startY: number;
  endX: number;
  endY: number;
}
const CONTROL_KEYS = ['startX', 'startY', 'endX', 'endY'] as const;

/** The group's first member in the start key and the shape with its id in the end key. */
export function groupLeaders(layer: Layer, span: LiveMotionSpan, groupId: string): [Shape, Shape] | undefined {
  const start = layer.keys.find((key) => key.frame === span.start)?.shapes ?? [];
  const end = layer.keys.find((key) => key.frame === span.end)?.shapes ?? [];
  const first = start.find((shape) => shape.groups?.[0] === groupId);
  const last = first && end.find((shape) => shape.id === first.id);
  return first && last ? [first, last] : undefined;
}

/** The absolute controls a group's route shows: the leaders plus the stored offsets, or a third of the way for a new route. */
export function groupRouteControls(layer: Layer, span: LiveMotionSpan, groupId: string): RouteControls | undefined {
  const leaders = groupLeaders(layer, span, groupId);
  if (!leaders) return undefined;
  const [l0, l1] = leaders;
  const dx = l1.x - l0.x;
  const dy = l1.y - l0.y;
  const path = span.groupPaths?.find((binding) => binding.groupId === groupId)?.path;
  return {
    startX: l0.x + (path?.startX ?? dx / 3),
    startY: l0.y + (path?.startY ?? dy / 3),
    endX: l1.x + (path?.endX ?? -dx / 3),
    endY: l1.y + (path?.endY ?? -dy / 3),
  };
}

/** The span's new independent group routes, or nothing when none is left. */
export function editIndependentGroupRoute(
  project: Project,
  layerId: unknown,
  spanId: unknown,
  groupId: unknown,
  action: unknown,
  controls?: RouteControls,
  ease?: MotionEasing,
): GroupPathBinding[] | undefined {
  assertPlainData(project);
  assertPlainData(ease ?? null);
  assertPlainData(controls ?? null);
  validateProject(project);
  const text = (value: unknown) => typeof value === 'string' && value !== '';
  if (!text(layerId) || !text(spanId) || !text(groupId) || (action !== 'set' && action !== 'remove' && action !== 'timing')) {
    throw new Error('Choose an original group bank and explicit action.');
  }
  if (action === 'set') {
    const exact = isPlainRecord(controls) && Object.keys(controls).length === 4 && CONTROL_KEYS.every((key) => Number.isFinite(controls[key]));
    if (!exact) throw new Error('Choose four finite original document control coordinates.');
  }
  if (ease !== undefined) validateMotionEasing(ease);
  const layer = project.layers.find((entry) => entry.id === layerId);
  const span = layer?.liveMotionSpans?.find((entry) => entry.id === spanId);
  if (!layer || !layer.visible || layer.locked || !span || span.rotation?.rigidGroups !== true) throw new Error('Choose an original visible unlocked outer-group recipe.');
  const source = span.groupPaths ?? [];
  const sourceStamp = contentStamp(source);
  const bank = structuredClone(source);
  validateGroupPaths(bank);
  const controlStamp = contentStamp(controls ?? null);
  if (contentStamp(bank) !== sourceStamp) throw new Error('Independent bank source or clone changed.');
  const index = bank.findIndex((binding) => binding.groupId === groupId);
  const stored = index < 0 ? undefined : bank[index];
  if (action === 'remove') {
    if (!stored) throw new Error('Choose an existing independent group route to remove.');
    bank.splice(index, 1);
  } else if (action === 'timing') {
    if (!stored || !stored.path.waypoints?.length || stored.path.distance || span.path !== undefined || ease === undefined || controls !== undefined) {
      throw new Error('Choose an existing equal-time group waypoint route without a shared path.');
    }
    if (JSON.stringify(ease) === JSON.stringify(stored.ease ?? 'linear')) throw new Error('Independent group route timing is unchanged.');
    const next: GroupPathBinding = { ...stored };
    if (ease === 'linear') delete next.ease;
    else next.ease = ease;
    independentGroupRoute(layer, span, next);
    bank[index] = next;
  } else {
    const leaders = groupLeaders(layer, span, groupId as string);
    if (!leaders) throw new Error('Choose an existing original outer group.');
    const [l0, l1] = leaders;
    const base: MotionPath = stored && !stored.path.waypoints?.length ? { ...stored.path } : { startX: 0, startY: 0, endX: 0, endY: 0, ...(stored?.path.distance ? { distance: true } : {}) };
    const entered = controls as RouteControls;
    const leader = { startX: l0.x, startY: l0.y, endX: l1.x, endY: l1.y };
    let unchanged = stored !== undefined && !stored.path.waypoints?.length;
    const path: MotionPath = { ...base };
    for (const key of CONTROL_KEYS) {
      const kept = stored && !stored.path.waypoints?.length ? stored.path[key] : undefined;
      if (kept !== undefined && leader[key] + kept === entered[key]) path[key] = kept;
      else {
        path[key] = entered[key] - leader[key];
        unchanged = false;
      }
    }
    const resulting = ease ?? stored?.ease ?? 'linear';
    const binding: GroupPathBinding = { groupId: groupId as string, composition: 'additive', path };
    if (resulting !== 'linear' || stored?.spanClockOffset !== undefined) binding.ease = resulting;
    if (stored?.spanClockOffset !== undefined) binding.spanClockOffset = stored.spanClockOffset;
    const ordered: GroupPathBinding = {
      ...(binding.ease !== undefined ? { ease: binding.ease } : {}),
      ...(binding.spanClockOffset !== undefined ? { spanClockOffset: binding.spanClockOffset } : {}),
      groupId: binding.groupId,
      composition: 'additive',
      path,
    };
    if (stored?.restrictedArc !== undefined && unchanged) {
      if (JSON.stringify(resulting) === JSON.stringify(stored.ease ?? 'linear')) throw new Error('Independent group route is unchanged.');
      ordered.restrictedArc = stored.restrictedArc;
    }
    independentGroupRoute(layer, span, ordered);
    if (index < 0) bank.push(ordered);
    else bank[index] = ordered;
    if (JSON.stringify(bank) === JSON.stringify(source)) throw new Error('Independent group route is unchanged.');
  }
  if (contentStamp(span.groupPaths ?? []) !== sourceStamp || contentStamp(controls ?? null) !== controlStamp) throw new Error('Independent group bank source changed.');
  return bank.length > 0 ? bank : undefined;
}

// -------------------------------------------------------- interval easings

/**
 * The interval easings after a key edit: each new interval end takes the
 * chosen easing when it is the chosen end, else the old easing of the same
 * end, else "linear"; a list of only "linear" is dropped.
 */
export function rebuildIntervalEases(
  oldOffsets: readonly number[],
  oldEases: readonly MotionEasing[] | undefined,
  newOffsets: readonly number[],
  length: number,
  chosenEnd?: number,
  chosenEase?: MotionEasing,
): MotionEasing[] | undefined {
  const previous = new Map([...oldOffsets, length].map((end, index) => [end, oldEases?.[index] ?? 'linear'] as const));
  const ends = [...newOffsets, length];
  if (chosenEnd !== undefined && !ends.includes(chosenEnd)) throw new Error('The selected timing interval no longer exists.');
  const eases = ends.map((end) => (end === chosenEnd && chosenEase !== undefined ? chosenEase : (previous.get(end) ?? 'linear')));
  return eases.every((ease) => ease === 'linear') ? undefined : eases;
}

// ---------------------------------------------------------------- requests

export type OptionMode = 'keep' | 'enable' | 'disable' | 'remove';
export type KeyAction = 'keep' | 'set' | 'delete' | 'clear';
export type TrajectoryMode = 'keep' | 'replace' | 'guide' | 'remove';
export type ChannelMode = 'keep' | 'set' | 'inherit';

/** The options an edit may change, in the dialog's order, with their labels. */
export const LIVE_EDIT_OPTIONS: readonly (readonly [keyof MotionSpanOptions, string])[] = [
  ['affine', 'Scale and skew'],
  ['paint', 'Paint colors'],
  ['nodes', 'Matching path nodes'],
  ['primitives', 'Primitive geometry'],
  ['strokeWidth', 'Stroke width'],
  ['strokeColor', 'Stroke color (geometry timing)'],
  ['pivots', 'Pivot interpolation'],
  ['defaultPivots', 'Authoring-box default pivots'],
  ['gradientGeometry', 'Gradient geometry'],
  ['gradientBasis', 'Gradient basis'],
  ['gradientPremultiplied', 'Opacity-weighted gradient colors'],
  ['contourAreas', 'Reject contour area collapse'],
  ['contourEdges', 'Reject collapsed edges'],
  ['contourContacts', 'Reject contour contacts'],
  ['curveTangents', 'Reject stationary or reversing curve tangents'],
  ['curveSelfContacts', 'Reject single-curve self contacts'],
];

/** A keyed property of the key editors: the seven channels, the two colours. */
export type KeyProperty = (typeof CHANNEL_LISTS)[number]['channel'] | 'stroke' | 'fill';

export interface KeyEditor {
  action: KeyAction;
  /** The selected row index the action belongs to. */
  owner: number;
  /** 1-based frame. */
  frame: number;
  /** A number as typed (percent for fractions), or a colour "#rrggbb". */
  value: string;
}

export interface IntervalChoice {
  /** The end offset of the chosen interval, −1 for none. */
  offset: number;
  owner: number;
  ease: MotionEasing;
}

export interface GradientEditor extends KeyEditor {
  /** The stop index whose colour keys are edited, −1 for none. */
  stop: number;
  interval: IntervalChoice;
}

export interface GuideChoice {
  layerId: string;
  frame: number;
  shapeId: string;
}

export interface LiveEditChoices {
  selected: number[];
  include: EditInclusions;
  easeOn: boolean;
  ease: MotionEasing;
  opacityMode: ChannelMode;
  opacityEase: MotionEasing;
  paintMode: ChannelMode;
  paintEase: MotionEasing;
  trajectory: TrajectoryMode;
  cubic: RouteControls;
  distance: boolean;
  tangent: boolean;
  guide: GuideChoice | null;
  guideOffset: { x: string; y: string };
  guideTangent: boolean;
  removeAll: boolean;
  options: Partial<Record<keyof MotionSpanOptions, OptionMode>>;
  groupDirection: 'keep' | MotionRotation['direction'];
  groupTurns: 'keep' | 'set';
  wholeTurns: number;
  scaling: Partial<Record<'uniformGroupScale' | 'axisGroupScale' | 'axisGroupShear', 'keep' | ScalingMode>>;
  route: { row: number; groupId: string; action: 'keep' | RouteAction; controls: RouteControls; ease: MotionEasing } | null;
  keys: Partial<Record<KeyProperty, KeyEditor>>;
  intervals: Partial<Record<KeyProperty, IntervalChoice>>;
  gradient: GradientEditor | null;
}

export interface LiveEditRequest {
  layerId: string;
  spanId: string;
  changes: Record<string, unknown>;
}

const PERCENT = new Set<string>(['shear', 'sx', 'sy', 'opacity']);

interface PropertyInfo {
  property: KeyProperty;
  list: string;
  eases: string;
  label: string;
  color: boolean;
}

export const KEY_PROPERTIES: readonly PropertyInfo[] = [
  ...CHANNEL_LISTS.map((entry) => ({ property: entry.channel, list: entry.list, eases: entry.eases, label: entry.label, color: false })),
  { property: 'stroke', list: COLOR_LISTS[0].list, eases: COLOR_LISTS[0].eases, label: 'Stroke', color: true },
  { property: 'fill', list: COLOR_LISTS[1].list, eases: COLOR_LISTS[1].eases, label: 'Fill', color: true },
];

/** Whether any change is requested. */
export function editRequested(choices: LiveEditChoices): boolean {
  const groupChanges = groupChangesRequested(choices);
  return (
    Object.values(choices.intervals).some((interval) => interval !== undefined && interval.offset >= 0) ||
    Object.values(choices.keys).some((editor) => editor !== undefined && editor.action !== 'keep') ||
    (choices.gradient !== null && (choices.gradient.action !== 'keep' || choices.gradient.interval.offset >= 0)) ||
    (choices.route !== null && choices.route.action !== 'keep') ||
    groupChanges ||
    choices.easeOn ||
    choices.removeAll ||
    choices.opacityMode !== 'keep' ||
    choices.paintMode !== 'keep' ||
    choices.trajectory !== 'keep' ||
    Object.values(choices.options).some((mode) => mode !== undefined && mode !== 'keep')
  );
}

function groupChangesRequested(choices: LiveEditChoices): boolean {
  return (
    choices.include.groups &&
    (choices.groupDirection !== 'keep' || choices.groupTurns !== 'keep' || Object.values(choices.scaling).some((mode) => mode !== undefined && mode !== 'keep'))
  );
}

function copyEase(ease: MotionEasing): MotionEasing {
  return typeof ease === 'string' ? ease : { ...ease };
}

/** The keys of a list after the editor's action; `undefined` when the list is cleared or emptied. */
function editedKeys<T extends { offset: number }>(
  stored: readonly T[] | undefined,
  editor: KeyEditor,
  span: LiveMotionSpan,
  make: (offset: number) => T,
  messages: { frame: string; missing: string },
): T[] | undefined {
  if (editor.action === 'clear') return undefined;
  const length = span.end - span.start;
  const offset = editor.frame - 1 - span.start;
  if (!Number.isSafeInteger(offset) || offset <= 0 || offset >= length) throw new Error(messages.frame);
  const keys = [...(stored ?? [])];
  const at = keys.findIndex((key) => key.offset === offset);
  if (editor.action === 'set') {
    if (at >= 0) keys[at] = make(offset);
    else keys.push(make(offset));
  } else {
    if (at < 0) throw new Error(messages.missing);
    keys.splice(at, 1);
  }
  keys.sort((a, b) => a.offset - b.offset);
  return keys.length > 0 ? keys : undefined;
}

const KNOWN = {
  channel: ['keep', 'set', 'inherit'],
  trajectory: ['keep', 'replace', 'guide', 'remove'],
  option: ['keep', 'enable', 'disable', 'remove'],
  direction: ['keep', 'shortest', 'clockwise', 'counterclockwise'],
  turns: ['keep', 'set'],
  route: ['keep', 'set', 'timing', 'remove'],
};

/** The change requests of the choices, one per selected row in selection order. */
export function buildLiveEditRequests(snapshot: Project, rows: readonly EditRow[], choices: LiveEditChoices): LiveEditRequest[] {
  if (!KNOWN.channel.includes(choices.opacityMode) || !KNOWN.channel.includes(choices.paintMode)) throw new Error('Choose an explicit independent channel mode.');
  if (!KNOWN.trajectory.includes(choices.trajectory)) throw new Error('Choose an explicit live trajectory mode.');
  if (!Object.values(choices.options).every((mode) => mode === undefined || KNOWN.option.includes(mode))) throw new Error('Choose explicit live interpolation option modes.');
  if (!KNOWN.direction.includes(choices.groupDirection) || !KNOWN.turns.includes(choices.groupTurns)) throw new Error('Choose explicit group rotation settings.');
  const route = choices.route;
  if (route && route.action !== 'keep') {
    if (!choices.include.groups || choices.selected.length !== 1 || choices.selected[0] !== route.row) {
      throw new Error('Select exactly the original recipe matching the independent group route.');
    }
    if (!KNOWN.route.includes(route.action)) throw new Error('Choose an explicit independent group route action.');
  }
  const scope = singleRecipeScope(snapshot, rows, choices.selected, choices.include);
  const groupChanges = groupChangesRequested(choices);
  return choices.selected.map((index) => {
    const row = rows[index];
    if (!row || !isEditableRow(row, choices.include)) throw new Error('Choose original visible unlocked records and explicitly include their motion mode.');
    const span = row.span;
    const record = span as unknown as Record<string, unknown>;
    const changes: Record<string, unknown> = {};
    const inScope = scope === row;
    if (row.grouped && groupChanges) {
      const header: Record<string, unknown> = {};
      if (choices.groupDirection !== 'keep') header.direction = choices.groupDirection;
      if (choices.groupTurns !== 'keep') header.turns = choices.wholeTurns;
      for (const [flag, mode] of Object.entries(choices.scaling)) if (mode !== undefined && mode !== 'keep') header[flag] = mode;
      changes.rotation = mergeGroupRotationHeader(span.rotation, header);
    }
    if (route && route.action !== 'keep') {
      changes.groupPaths = editIndependentGroupRoute(
        snapshot,
        row.layerId,
        row.spanId,
        route.groupId,
        route.action,
        route.action === 'set' ? { ...route.controls } : undefined,
        route.action === 'remove' ? undefined : copyEase(route.ease),
      );
    }
    if (choices.easeOn) changes.ease = copyEase(choices.ease);
    const gradient = choices.gradient;
    if (gradient && (gradient.action !== 'keep' || gradient.interval.offset >= 0)) {
      const tracks = span.gradientColorTracks ?? [];
      const stops = inScope ? recipeStops(snapshot, row) : undefined;
      if (!stops || gradient.owner !== index || !(gradient.stop >= 0 && gradient.stop < stops.length) || (gradient.interval.offset >= 0 && gradient.interval.owner !== index)) {
        throw new Error('Select the gradient stop again for this tween.');
      }
      const stored = tracks.find((track) => track.stop === gradient.stop);
      const keys =
        gradient.action === 'keep'
          ? stored?.keys
          : editedKeys(stored?.keys, gradient, span, (offset) => ({ offset, color: gradient.value }), {
              frame: 'Choose an interior gradient key frame.',
              missing: 'No color key at this frame for the selected stop.',
            });
      const others = tracks.filter((track) => track.stop !== gradient.stop);
      if (keys) {
        const eases = rebuildIntervalEases(
          (stored?.keys ?? []).map((key) => key.offset),
          stored?.eases,
          keys.map((key) => key.offset),
          span.end - span.start,
          gradient.interval.offset >= 0 ? gradient.interval.offset : undefined,
          gradient.interval.ease,
        );
        const track: GradientColorTrack = { stop: gradient.stop, keys: keys as ColorKey[] };
        if (eases) track.eases = eases;
        others.push(track);
      } else if (gradient.interval.offset >= 0) {
        throw new Error('Keep the gradient stop track to edit its timing.');
      }
      others.sort((a, b) => a.stop - b.stop);
      changes.gradientColorTracks = others.length > 0 ? others : undefined;
    }
    for (const info of KEY_PROPERTIES) {
      const editor = choices.keys[info.property];
      const interval = choices.intervals[info.property];
      const stored = record[info.list] as (ChannelKey | ColorKey)[] | undefined;
      let keys = stored;
      let keysChanged = false;
      if (editor && editor.action !== 'keep') {
        if (editor.owner !== index || !inScope) {
          throw new Error(info.color ? 'Choose the color key action again for the selected tween.' : 'Choose the position key action again for the selected tween.');
        }
        keys = editedKeys<ChannelKey | ColorKey>(
          stored,
          editor,
          span,
          (offset) => (info.color ? { offset, color: editor.value } : { offset, value: PERCENT.has(info.property) ? Number(editor.value) / 100 : Number(editor.value) }),
          info.color
            ? { frame: 'Choose an interior color key frame.', missing: 'No color key at this frame.' }
            : { frame: 'Choose an interior position key frame.', missing: `No ${info.property} key at this frame.` },
        );
        changes[info.list] = keys;
        keysChanged = true;
      }
      const chosen = interval !== undefined && interval.offset >= 0;
      if (!chosen && !keysChanged) continue;
      if (chosen && (interval.owner !== index || !inScope)) throw new Error('Choose the timing interval again for the selected tween.');
      if (!keys) {
        if (chosen) throw new Error('Keep the property track to edit its timing.');
        changes[info.eases] = undefined;
        continue;
      }
      changes[info.eases] = rebuildIntervalEases(
        (stored ?? []).map((key) => key.offset),
        record[info.eases] as MotionEasing[] | undefined,
        keys.map((key) => key.offset),
        span.end - span.start,
        chosen ? interval.offset : undefined,
        chosen ? interval.ease : undefined,
      );
    }
    if (choices.opacityMode === 'set') changes.opacityEase = copyEase(choices.opacityEase);
    else if (choices.opacityMode === 'inherit') changes.opacityEase = undefined;
    if (choices.paintMode === 'set') changes.paintEase = copyEase(choices.paintEase);
    else if (choices.paintMode === 'inherit') changes.paintEase = undefined;
    if (choices.trajectory === 'guide') {
      const guide = choices.guide;
      if (!guide || guide.layerId === row.layerId) throw new Error('Choose a guide on another layer.');
      const x = choices.guideOffset.x.trim() === '' ? Number.NaN : Number(choices.guideOffset.x);
      const y = choices.guideOffset.y.trim() === '' ? Number.NaN : Number(choices.guideOffset.y);
      if (!Number.isFinite(x) || !Number.isFinite(y)) throw new Error('Enter both guide offsets in document units.');
      const binding: Record<string, unknown> = { layerId: guide.layerId, frame: guide.frame, shapeId: guide.shapeId };
      if (span.guide?.interval) binding.interval = { ...span.guide.interval };
      if (x !== 0 || y !== 0) binding.offset = { x, y };
      if (choices.guideTangent) binding.tangent = true;
      changes.guide = binding;
      changes.path = undefined;
    } else if (choices.trajectory === 'replace') {
      if (span.guide) changes.guide = undefined;
      const path: MotionPath = { ...choices.cubic };
      if (choices.distance) path.distance = true;
      if (choices.tangent) path.tangent = true;
      changes.path = path;
    } else if (choices.trajectory === 'remove') {
      if (span.guide) changes.guide = undefined;
      changes.path = undefined;
    }
    if (choices.removeAll) changes.options = undefined;
    else if (Object.values(choices.options).some((mode) => mode !== undefined && mode !== 'keep')) {
      const options: Record<string, unknown> = { ...(span.options ?? {}) };
      for (const [key, mode] of Object.entries(choices.options)) {
        if (mode === 'remove') delete options[key];
        else if (mode === 'enable') options[key] = true;
        else if (mode === 'disable') options[key] = false;
      }
      changes.options = span.options === undefined && Object.keys(options).length === 0 ? undefined : options;
    }
    return { layerId: row.layerId, spanId: row.spanId, changes };
  });
}
