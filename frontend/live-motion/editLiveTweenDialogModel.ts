// The rules of the "Edit live tween" dialog around its choices: when the
// edit is ready, which group route and stage guide are chosen, which key
// tracks a single recipe offers, how a key or interval pick fills its editor,
// and which typed numbers are taken.
import type { MotionEasing } from '../document/easing';
import { isSolidFillArtwork } from '../document/motionArtwork';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project } from '../document/records';
import {
  editRequested,
  groupRouteControls,
  KEY_PROPERTIES,
  type EditRow,
  type GradientEditor,
  type IntervalChoice,
  type KeyEditor,
  type KeyProperty,
  type LiveEditChoices,
} from './liveTweenEdit';
import { endShapes, type GroupEntry, type StageGuide } from './liveTweenEditChoices';

type RouteChoice = NonNullable<LiveEditChoices['route']>;
type KeyPropertyInfo = (typeof KEY_PROPERTIES)[number];

const PERCENT = new Set<string>(['shear', 'sx', 'sy', 'opacity']);

/** The text a pending edit is compared with: every choice. */
export function editChoicesText(choices: LiveEditChoices): string {
  return JSON.stringify(choices);
}

/** Whether the edit can be applied: some recipe is selected and some setting changes. */
export function editChoicesReady(choices: LiveEditChoices): boolean {
  return choices.selected.length > 0 && editRequested(choices);
}

/** The number a text names when it is finite; other text leaves the value unchanged. */
export function finiteOf(text: string): number | undefined {
  const number = Number(text);
  return text.trim() !== '' && Number.isFinite(number) ? number : undefined;
}

/** The whole number a text names, or undefined (a key frame that is not whole is ignored). */
export function wholeNumberOf(text: string): number | undefined {
  const number = Number(text);
  return text.trim() !== '' && Number.isSafeInteger(number) ? number : undefined;
}

/** The turn count a text names when it is a non-negative whole number. */
export function wholeTurnsOf(text: string): number | undefined {
  const turns = wholeNumberOf(text);
  return turns !== undefined && turns >= 0 ? turns : undefined;
}

/** The index of the chosen group route among `entries`, −1 for none. */
export function chosenRouteIndex(entries: readonly GroupEntry[], route: LiveEditChoices['route']): number {
  return route ? entries.findIndex((entry) => entry.row === route.row && entry.groupId === route.groupId) : -1;
}

/** Whether the chosen group route offers a timing change: a stored waypoint route, timed by frames, on a span without a shared path. */
export function routeTimingOffered(rows: readonly EditRow[], route: LiveEditChoices['route']): boolean {
  if (!route) return false;
  const span = rows[route.row]?.span;
  const stored = span?.groupPaths?.find((binding) => binding.groupId === route.groupId);
  return stored !== undefined && (stored.path.waypoints?.length ?? 0) > 0 && !stored.path.distance && span?.path === undefined;
}

/** The route choice for picking entry `index` (−1 clears it): Keep, with the group's current controls and saved easing. */
export function groupRouteChoice(snapshot: Project, rows: readonly EditRow[], entries: readonly GroupEntry[], index: number): RouteChoice | null {
  if (index < 0) return null;
  const entry = entries[index];
  const row = rows[entry.row];
  const layer = snapshot.layers.find((candidate) => candidate.id === row.layerId)!;
  const binding = row.span.groupPaths?.find((candidate) => candidate.groupId === entry.groupId);
  const controls = groupRouteControls(layer, row.span, entry.groupId) ?? { startX: 0, startY: 0, endX: 0, endY: 0 };
  const ease = binding?.ease ?? 'linear';
  return { row: entry.row, groupId: entry.groupId, action: 'keep', controls, ease: typeof ease === 'string' ? ease : { ...ease } };
}

/** The index of the chosen stage guide among `guides`, −1 for none. */
export function chosenGuideIndex(guides: readonly StageGuide[], guide: LiveEditChoices['guide']): number {
  return guide ? guides.findIndex((entry) => entry.layerId === guide.layerId && entry.shapeId === guide.shapeId && entry.frame === guide.frame) : -1;
}

/** The key tracks a single recipe offers: positions only without a path, rotation unless it follows the path, colours only for plain artwork (fill for solid fills at both ends). */
export function offeredKeyProperties(snapshot: Project, row: EditRow): KeyPropertyInfo[] {
  const span = row.span;
  const [a, b] = endShapes(snapshot, row);
  return KEY_PROPERTIES.filter((info) => {
    if (info.property === 'x' || info.property === 'y') return span.path === undefined;
    if (info.property === 'rotation') return span.path?.tangent !== true;
    if (info.property === 'stroke') return span.symbolContinuity === undefined;
    if (info.property === 'fill') return span.symbolContinuity === undefined && a !== undefined && b !== undefined && isSolidFillArtwork(a) && isSolidFillArtwork(b);
    return true;
  });
}

/** The 1-based key frame kept when the action changes: the current one when inside the span after its first frame, otherwise the frame after the start. */
export function keyFrameWithin(span: LiveMotionSpan, frame: number): number {
  return frame > span.start + 1 && frame <= span.end ? frame : span.start + 2;
}

/** The easing a picked interval starts with: its saved easing when it is one of `ends`, otherwise linear (copied, never shared). */
export function intervalEase(ends: readonly number[], eases: readonly MotionEasing[] | undefined, offset: number): MotionEasing {
  const at = ends.indexOf(offset);
  const ease = at >= 0 ? (eases?.[at] ?? 'linear') : 'linear';
  return typeof ease === 'string' ? ease : { ...ease };
}

/** The end offsets of a key track's intervals: each stored key and the span's end. */
export function intervalEnds(span: LiveMotionSpan, offsets: readonly number[]): number[] {
  return [...offsets, span.end - span.start];
}

/** The editor of a key property before any choice: Keep at the current frame. */
export function keyEditorOf(choices: LiveEditChoices, property: KeyProperty, color: boolean, index: number, at: number): KeyEditor {
  return choices.keys[property] ?? { action: 'keep', owner: index, frame: at + 1, value: color ? '#000000' : '' };
}

/** The interval choice of a key property before any choice: none. */
export function intervalChoiceOf(choices: LiveEditChoices, property: KeyProperty, index: number): IntervalChoice {
  return choices.intervals[property] ?? { offset: -1, owner: index, ease: 'linear' };
}

/** The gradient editor before any choice: Keep at the current frame, no stop. */
export function gradientEditorOf(choices: LiveEditChoices, index: number, at: number): GradientEditor {
  return choices.gradient ?? { action: 'keep', owner: index, frame: at + 1, value: '#000000', stop: -1, interval: { offset: -1, owner: index, ease: 'linear' } };
}

/** A stored key's value as the editor takes it: a colour, or the number in its shown unit (percent for fractions). */
export function keyEditorValue(property: KeyProperty, color: boolean, key: { value?: number; color?: string }): string {
  if (color) return key.color ?? '#000000';
  return String(PERCENT.has(property) ? (key.value ?? 0) * 100 : key.value);
}

/** A stored key's value as listed: a colour, degrees for rotation, percent for fractions. */
export function shownKeyValue(property: KeyProperty, color: boolean, key: { value?: number; color?: string }): string {
  if (color) return key.color ?? '';
  const unit = property === 'rotation' ? '°' : PERCENT.has(property) ? '%' : '';
  return `${PERCENT.has(property) ? (key.value ?? 0) * 100 : key.value}${unit}`;
}

/** Whether the property's values are shown and typed as percentages. */
export function isPercentProperty(property: KeyProperty): boolean {
  return PERCENT.has(property);
}
