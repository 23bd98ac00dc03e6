// The root curve family: the start and end cubic controls of a plain live
// root route. A control point is an artwork item's position in the span's
// start key (role "start") or end key (role "end") plus the route's shared
// offset pair; a commit replaces exactly that pair and keeps every other
// path field.
import { freezeSnapshot } from '../base/plainData';
import type { MotionPath } from '../document/motionPath';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project, Shape } from '../document/records';
import { capitalised, HANDLE_FAMILIES, type HandleFamily } from './handleFamily';
import { captureHandles, type CaptureMember, type HandleRecord } from './liveHandleCapture';
import { prepareHandleControls, type PreparationMember } from './handlePreparation';
import type { CurvePick, DocumentPoint, LiveHandle, LiveHandleCapture } from './liveHandleTypes';
import { travelsRootRoute } from '../document/motionRecords';

export type CubicRole = 'start' | 'end';

/** A captured cubic control (private to its capture). */
export interface LiveCubicControl extends HandleRecord {
  readonly shapeId: string;
  readonly role: CubicRole;
  /** The item's position in the role's key. */
  readonly origin: DocumentPoint;
  readonly point: DocumentPoint;
}

/** A resolved cubic control handle. */
export interface LiveCubicHandle extends LiveHandle, CurvePick {
  readonly point: DocumentPoint;
}

/** One entry of the panel's list of controls. */
export interface LiveCubicChoice {
  layerId: string;
  spanId: string;
  shapeId: string;
  role: CubicRole;
  point: { x: number; y: number };
}

const ROLES: readonly CubicRole[] = ['start', 'end'];

/**
 * What sets the cubic families apart: the spans they own, the start-key
 * items that get controls (the others move with the shared route) and the
 * refusal of a pick that names no control.
 */
interface CubicEligibility {
  readonly family: HandleFamily;
  spanEligible(span: LiveMotionSpan): boolean;
  itemEligible(shape: Shape): boolean;
  readonly missing: string;
}

const ROOT_CUBICS: CubicEligibility = {
  family: HANDLE_FAMILIES.root,
  spanEligible: travelsRootRoute,
  itemEligible: () => true,
  missing: 'Choose an existing original single-cubic control on a visible unlocked root track.',
};

/** Spans whose movie clips keep their nested timelines: the controls of their symbol instances only. */
const NESTED_MOVIE_CUBICS: CubicEligibility = {
  family: HANDLE_FAMILIES.tree,
  spanEligible: (span) => span.symbolContinuity === 'movie-trees' && !span.rotation?.rigidGroups,
  itemEligible: (shape) => shape.kind === 'symbol',
  missing: 'Choose an existing original single-cubic control on a visible unlocked nested movie track.',
};

function scanCubicControls(eligibility: CubicEligibility, snapshot: Project, frame: number): Map<string, LiveCubicControl> {
  const controls = new Map<string, LiveCubicControl>();
  for (const layer of snapshot.layers) {
    if (!layer.visible || layer.locked) continue;
    for (const span of layer.liveMotionSpans ?? []) {
      const path = span.path;
      if (span.start > frame || frame > span.end || !path || path.waypoints !== undefined) continue;
      if (!eligibility.spanEligible(span)) continue;
      const startKey = layer.keys.find((key) => key.frame === span.start);
      const endKey = layer.keys.find((key) => key.frame === span.end);
      if (!startKey) continue;
      // A frozen snapshot, so that checks of requests naming its handles remember it.
      const shapeIds = freezeSnapshot(startKey.shapes.map((shape) => shape.id));
      for (const shape of startKey.shapes) {
        if (!eligibility.itemEligible(shape)) continue;
        const ending = endKey?.shapes.find((candidate) => candidate.id === shape.id);
        if (!ending) throw new Error('Original cubic membership changed.');
        for (const role of ROLES) {
          const item = role === 'start' ? shape : ending;
          const origin = Object.freeze({ x: item.x, y: item.y });
          const point = Object.freeze(role === 'start' ? { x: item.x + path.startX, y: item.y + path.startY } : { x: item.x + path.endX, y: item.y + path.endY });
          if (![origin.x, origin.y, point.x, point.y].every(Number.isFinite)) throw new Error('Original cubic control overflows document coordinates.');
          controls.set(JSON.stringify([layer.id, span.id, shape.id, role]), { layerId: layer.id, spanId: span.id, shapeId: shape.id, role, origin, point, shapeIds });
        }
      }
    }
  }
  return controls;
}

const cubicCapture = (eligibility: CubicEligibility): CaptureMember<LiveCubicControl, LiveCubicChoice> => ({
  family: eligibility.family,
  scan: (snapshot, frame) => scanCubicControls(eligibility, snapshot, frame),
  hint: (control) => ({ layerId: control.layerId, spanId: control.spanId, shapeId: control.shapeId, role: control.role, point: { x: control.point.x, y: control.point.y } }),
  resolve(pick, controls) {
    const [layerId, spanId, shapeId, role] = pick;
    const named = [layerId, spanId, shapeId].every((value) => typeof value === 'string' && value.length > 0);
    if (pick.length !== 4 || !named || (role !== 'start' && role !== 'end')) throw new Error('Choose original string identities and an existing cubic control role.');
    const record = controls.get(JSON.stringify([layerId, spanId, shapeId, role]));
    if (!record) throw new Error(eligibility.missing);
    return { record, fields: { layerId: record.layerId, spanId: record.spanId, shapeId: record.shapeId, role: record.role, point: record.point } };
  },
});

const rootCapture = cubicCapture(ROOT_CUBICS);
const nestedMovieCapture = cubicCapture(NESTED_MOVIE_CUBICS);

/**
 * The preparation of a cubic family: one request per span, the stored offset
 * = target − origin, an unchanged target refused, the role's pair of the
 * span's shared path replaced. The sentences carry the family's subject.
 */
export function cubicPreparationMember(family: HandleFamily): PreparationMember<LiveCubicControl> {
  const Subject = capitalised(family.capturePhrase);
  return {
    family,
    ownerNoun: 'cubic',
    change({ record, target }, path, _snapshot, _aligned, slots) {
      const span = JSON.stringify([record.layerId, record.spanId]);
      if (slots.has(span)) throw new Error('Choose each complete original live trajectory once.');
      slots.add(span);
      const offset = { x: target.x - record.origin.x, y: target.y - record.origin.y };
      if (!Number.isFinite(offset.x) || !Number.isFinite(offset.y)) throw new Error(`${Subject} target offset overflows.`);
      if (target.x === record.point.x && target.y === record.point.y) throw new Error(`${Subject} control target is unchanged.`);
      const pair: (keyof MotionPath)[] = record.role === 'start' ? ['startX', 'startY'] : ['endX', 'endY'];
      (path as unknown as Record<string, number>)[pair[0]] = offset.x;
      (path as unknown as Record<string, number>)[pair[1]] = offset.y;
    },
  };
}

const cubicPreparation = cubicPreparationMember(HANDLE_FAMILIES.root);
const nestedMoviePreparation = cubicPreparationMember(HANDLE_FAMILIES.tree);

/** Captures the single-cubic controls of the eligible plain live root spans at the source's frame. */
export function captureLiveCubic(reader: unknown): LiveHandleCapture<LiveCubicHandle, LiveCubicChoice> {
  return captureHandles<LiveCubicControl, LiveCubicChoice, LiveCubicHandle>(rootCapture, reader);
}

/** The candidate document with the requested cubic controls moved; the capture's snapshot stays as it was. */
export function prepareLiveCubicControls(requests: unknown, options: unknown = {}): Project {
  return prepareHandleControls(cubicPreparation, requests, options);
}

/** Captures the single-cubic controls of the symbol instances of the eligible "movie-trees" spans; the clock topology stays fixed. */
export function captureNestedMovieCubic(reader: unknown): LiveHandleCapture<LiveCubicHandle, LiveCubicChoice> {
  return captureHandles<LiveCubicControl, LiveCubicChoice, LiveCubicHandle>(nestedMovieCapture, reader);
}

/** The candidate document with the requested nested movie cubic controls moved; an edit that changes the clock topology is refused. */
export function prepareNestedMovieCubicControls(requests: unknown, options: unknown = {}): Project {
  return prepareHandleControls(nestedMoviePreparation, requests, options);
}
