// The choices of the "Create live tween" dialog and the rules around them:
// the range and track it opens with, the check of each track under the
// current choices, when the request is ready, and the request itself.
import type { MotionEasing } from '../document/easing';
import type { MotionSpanOptions } from '../document/motionRecords';
import type { Layer, Project } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import type { LiveTweenRequest } from './createLiveTween';
import {
  createLiveTweenCheck,
  isLiveTweenMode,
  LIVE_TWEEN_OPTIONS,
  liveTweenGroupFields,
  liveTweenGroupRotation,
  type GroupScaling,
} from './liveTweenCheck';

export interface CreateCandidate {
  layerId: string;
  start: number;
  end: number;
}

export interface CreateChoices {
  start: string;
  end: string;
  tracks: string[];
  ease: MotionEasing;
  options: (keyof MotionSpanOptions)[];
  mode: string;
  direction: MotionRotation['direction'];
  turns: number;
  uniformGroupScale: boolean;
  axisGroupScale: boolean;
  axisGroupShear: boolean;
  nestedMovies: boolean;
  membersAndDescendants: boolean;
}

function hasInstance(shapes: Layer['keys'][number]['shapes']): boolean {
  return shapes.some((shape) => shape.kind === 'symbol' || shape.symbolId !== undefined);
}

/** The range and track the dialog opens with (0-based frames), or none. */
export function initialLiveTweenRange(snapshot: Project, at: number, track: string | undefined): CreateCandidate | undefined {
  const candidates: CreateCandidate[] = [];
  for (const layer of snapshot.layers) {
    const keys = [...layer.keys].sort((a, b) => a.frame - b.frame);
    for (let k = 1; k < keys.length; k += 1) {
      const pair = { layerId: layer.id, start: keys[k - 1].frame, end: keys[k].frame };
      const plain = createLiveTweenCheck(snapshot, layer.id, pair.start, pair.end, 'plain');
      const groups = plain === undefined ? undefined : createLiveTweenCheck(snapshot, layer.id, pair.start, pair.end, 'groups');
      if (plain === undefined || groups === undefined) candidates.push(pair);
    }
  }
  const own = candidates.filter((candidate) => candidate.layerId === track);
  const found = own.find((candidate) => candidate.start <= at && at <= candidate.end) ?? own[0] ?? candidates[0];
  if (found) return found;
  for (const layer of snapshot.layers) {
    if (!layer.visible || layer.locked) continue;
    const keys = [...layer.keys].sort((a, b) => a.frame - b.frame);
    for (let k = 1; k < keys.length; k += 1) {
      const [a, b] = [keys[k - 1].shapes, keys[k].shapes];
      if (a.length > 0 && b.length > 0 && (hasInstance(a) || hasInstance(b))) return { layerId: layer.id, start: keys[k - 1].frame, end: keys[k].frame };
    }
  }
  return undefined;
}

/** The choices the dialog opens with: the initial range (1-based text) and its track, or a short range from `at` with no track. */
export function initialCreateChoices(snapshot: Project, at: number, track: string | undefined): CreateChoices {
  const initial = initialLiveTweenRange(snapshot, at, track);
  return {
    start: String(initial ? initial.start + 1 : at + 1),
    end: String(initial ? initial.end + 1 : Math.min(snapshot.duration, at + 3)),
    tracks: initial ? [initial.layerId] : [],
    ease: 'linear',
    options: [],
    mode: 'plain',
    direction: 'shortest',
    turns: 0,
    uniformGroupScale: false,
    axisGroupScale: false,
    axisGroupShear: false,
    nestedMovies: false,
    membersAndDescendants: false,
  };
}

/** The 0-based frame a 1-based frame text names; NaN for empty text. */
export function frameNumber(text: string): number {
  return text.trim() === '' ? Number.NaN : Number(text) - 1;
}

function scalingOf(choices: CreateChoices): GroupScaling {
  return { uniformGroupScale: choices.uniformGroupScale, axisGroupScale: choices.axisGroupScale, axisGroupShear: choices.axisGroupShear };
}

/** The check of one track with all current choices. */
function trackCheck(snapshot: Project, layerId: string, choices: CreateChoices): string | undefined {
  const mode = choices.mode as Parameters<typeof createLiveTweenCheck>[4];
  return createLiveTweenCheck(
    snapshot,
    layerId,
    frameNumber(choices.start),
    frameNumber(choices.end),
    mode,
    scalingOf(choices),
    choices.options.includes('affine'),
    choices.nestedMovies,
    choices.membersAndDescendants,
  );
}

/** Every track's fault under the current choices (undefined where it can take part), by layer id. */
export function createTrackChecks(snapshot: Project, choices: CreateChoices): Map<string, string | undefined> {
  return new Map(snapshot.layers.map((layer) => [layer.id, trackCheck(snapshot, layer.id, choices)]));
}

/** Whether the choices can be submitted: whole frame numbers and at least one chosen track, none of them faulty. */
export function createChoicesReady(choices: CreateChoices, checks: ReadonlyMap<string, string | undefined>): boolean {
  const framesExact = Number.isSafeInteger(frameNumber(choices.start)) && Number.isSafeInteger(frameNumber(choices.end));
  return framesExact && choices.tracks.length > 0 && choices.tracks.every((id) => checks.get(id) === undefined);
}

/** The request the choices describe (0-based frames), with only the fields the mode writes. */
export function liveTweenRequestOf(choices: CreateChoices, layerOrder: readonly string[]): LiveTweenRequest {
  const request: LiveTweenRequest = {
    start: frameNumber(choices.start),
    end: frameNumber(choices.end),
    tracks: layerOrder.filter((id) => choices.tracks.includes(id)),
    ease: typeof choices.ease === 'string' ? choices.ease : { ...choices.ease },
  };
  if (choices.options.length > 0) {
    const options: MotionSpanOptions = {};
    for (const [key] of LIVE_TWEEN_OPTIONS) if (choices.options.includes(key)) (options as Record<string, boolean>)[key] = true;
    request.options = options;
  }
  const mode = choices.mode;
  if (mode === 'groups') request.rotation = liveTweenGroupRotation(choices.direction, choices.turns, scalingOf(choices));
  else if (mode === 'group-graphic-orbit' || mode === 'group-graphics') {
    Object.assign(request, liveTweenGroupFields(mode, scalingOf(choices), choices.nestedMovies, choices.membersAndDescendants));
  } else if (mode === 'graphics' || mode === 'movies' || mode === 'movie-trees') request.symbolContinuity = mode;
  return request;
}

/** The request the choices describe, or the message shown when the mode is not one the command supports. */
export function createRequestOrError(choices: CreateChoices, layerOrder: readonly string[]): { request: LiveTweenRequest } | { error: string } {
  if (!isLiveTweenMode(choices.mode)) return { error: 'Choose a supported motion mode.' };
  return { request: liveTweenRequestOf(choices, layerOrder) };
}

/** The eleven choices whose text a pending request is compared with. */
export function createChoicesText(choices: CreateChoices): string {
  const { start, end, tracks, ease, options, mode, direction, turns, uniformGroupScale, axisGroupScale, axisGroupShear } = choices;
  return JSON.stringify([start, end, tracks, ease, options, mode, direction, turns, uniformGroupScale, axisGroupScale, axisGroupShear]);
}

/** Whether the mode shows the group motion settings. */
export function isGroupMotionMode(mode: string): boolean {
  return mode === 'groups' || mode === 'group-graphic-orbit';
}

/** The turn count a text names when it is a non-negative whole number; other text leaves the count unchanged. */
export function wholeTurnsOf(text: string): number | undefined {
  const turns = Number(text);
  return text.trim() !== '' && Number.isSafeInteger(turns) && turns >= 0 ? turns : undefined;
}

/** `list` with `id` moved to the end when `on`, or removed. */
export function toggledEntry<T extends string>(list: readonly T[], id: T, on: boolean): T[] {
  return on ? [...list.filter((entry) => entry !== id), id] : list.filter((entry) => entry !== id);
}

/** The change for turning nested movies on or off: the member choice stays while on and clears when off. */
export function nestedMoviesChange(on: boolean, membersAndDescendants: boolean): Pick<CreateChoices, 'nestedMovies' | 'membersAndDescendants'> {
  return { nestedMovies: on, membersAndDescendants: on && membersAndDescendants };
}

/** The layer's authored key frames, 1-based and in order, with blank keys marked. */
export function authoredKeyList(layer: Layer): string {
  return [...layer.keys]
    .sort((a, b) => a.frame - b.frame)
    .map((key) => `${key.frame + 1}${key.shapes.length === 0 ? ' (blank)' : ''}`)
    .join(', ');
}
