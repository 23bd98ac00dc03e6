// One remembered-motion operation as a plain value, and the one place that
// runs such a value on the layers of a document. The Motion panel builds these
// values from its fields; a symbol definition runs the same values on its
// layers presented as a small document.
import type { MotionEasing } from '../document/easing';
import type { MotionPath } from '../document/motionPath';
import type { Project } from '../document/records';
import type { MotionRotation } from '../document/rotation';
import { reverseRememberedChain } from './rememberedChainReversal';
import {
  editRememberedColors,
  editRememberedNumbers,
  setRememberedColorKey,
  setRememberedInterval,
  setRememberedOpacityKey,
  setRememberedPositionKey,
  setRememberedScaleKey,
  setRememberedTurnKey,
  type ColorProperty,
  type EditingOptions,
  type NumericField,
} from './rememberedChannelKeys';
import { createRememberedMotion, detachRememberedMotion, refreshRememberedMotion, setRememberedAutoRefresh } from './rememberedMotion';
import { exchangeRememberedChains, moveRememberedChain, retimeRememberedChain } from './rememberedRetiming';
import { promoteMotionPose, splitRememberedMotion, subdivideRememberedMotion } from './rememberedSplit';
import type { GenerationRecipe } from './motionGeneration';

/** Frames are document frames (counted from 0); an opacity is a fraction; a null value or ease removes. */
export type RememberedOperation =
  | { kind: 'create'; ease: MotionEasing; recipe: GenerationRecipe }
  | { kind: 'refresh' }
  | { kind: 'ease'; ease: MotionEasing }
  | { kind: 'rotation'; rotation: Pick<MotionRotation, 'direction' | 'turns'> }
  | { kind: 'path'; path: MotionPath }
  | { kind: 'removePath' }
  | { kind: 'autoRefresh'; on: boolean }
  | { kind: 'detach' }
  | { kind: 'retime'; frames: number; shiftFollowing: boolean; counts?: readonly number[] }
  | { kind: 'move' | 'exchange'; destination: number; track?: string }
  | { kind: 'split'; frame: number; preserve: boolean }
  | { kind: 'promote'; frame: number }
  | { kind: 'subdivide'; cuts: readonly number[] }
  | { kind: 'reverse' }
  | { kind: 'position' | 'scale'; axis: 'x' | 'y'; frame: number; value: number | null }
  | { kind: 'turn'; property: 'rotation' | 'shear'; frame: number; value: number | null }
  | { kind: 'opacity'; frame: number; value: number | null }
  | { kind: 'color'; property: ColorProperty; frame: number; color: string | null }
  | { kind: 'opacityEasing' | 'paintEasing'; ease: MotionEasing | null }
  | { kind: 'interval'; axis: NumericField | ColorProperty; frame: number; ease: MotionEasing };

export type RememberedKind = RememberedOperation['kind'];

/** The operations a command names by its kind alone; the channel key and easing edits carry their own values. */
export type NamedRememberedKind = Exclude<RememberedKind, 'position' | 'scale' | 'turn' | 'opacity' | 'color' | 'opacityEasing' | 'paintEasing' | 'interval'>;

/** What a named operation reads of its caller's inputs; each is read only by the operations that take it. */
export interface RememberedOperationInputs {
  ease(): MotionEasing;
  recipe(): GenerationRecipe;
  rotation(): Pick<MotionRotation, 'direction' | 'turns'>;
  path(): MotionPath | null | undefined;
  autoRefresh(): boolean;
  retime(): { frames: number; shiftFollowing: boolean; counts?: readonly number[] };
  /** The destination frame of a move or exchange and, if one is chosen, its track. */
  destination(): { destination: number; track?: string };
  /** The interior frame of a promotion or split. */
  frame(): number;
  preserve(): boolean;
  /** Absent where the caller offers no subdivision. */
  cuts?(): readonly number[];
}

export const UNKNOWN_REMEMBERED_OPERATION = 'Unknown remembered motion operation.';

/** The operation of a named kind with the caller's inputs; refuses missing or malformed inputs. */
export function namedRememberedOperation(kind: NamedRememberedKind, inputs: RememberedOperationInputs): RememberedOperation {
  switch (kind) {
    case 'create': {
      const recipe = inputs.recipe();
      return { kind: 'create', ease: inputs.ease(), recipe };
    }
    case 'ease':
      return { kind: 'ease', ease: inputs.ease() };
    case 'rotation':
      return { kind: 'rotation', rotation: inputs.rotation() };
    case 'path': {
      const path = inputs.path();
      if (!path) throw new Error('Enable a motion path before applying it.');
      return { kind: 'path', path };
    }
    case 'autoRefresh':
      return { kind: 'autoRefresh', on: inputs.autoRefresh() };
    case 'retime':
      return { kind: 'retime', ...inputs.retime() };
    case 'move':
    case 'exchange':
      return { kind, ...inputs.destination() };
    case 'split':
      return { kind: 'split', frame: inputs.frame(), preserve: inputs.preserve() };
    case 'promote':
      return { kind: 'promote', frame: inputs.frame() };
    case 'subdivide':
      if (!inputs.cuts) throw new Error(UNKNOWN_REMEMBERED_OPERATION);
      return { kind: 'subdivide', cuts: inputs.cuts() };
    case 'refresh':
    case 'removePath':
    case 'detach':
    case 'reverse':
      return { kind };
    default:
      throw new Error(UNKNOWN_REMEMBERED_OPERATION);
  }
}

/** Runs the operation on the chosen tracks of the range; `options` reach the easing and interval edits. */
export function applyRememberedOperation(
  document: Project,
  tracks: readonly string[],
  start: number,
  end: number,
  operation: RememberedOperation,
  options: EditingOptions = {},
): void {
  switch (operation.kind) {
    case 'create':
      return createRememberedMotion(document, tracks, start, end, operation.ease, operation.recipe);
    case 'refresh':
      return refreshRememberedMotion(document, tracks, start, end);
    case 'ease':
      return refreshRememberedMotion(document, tracks, start, end, { ease: operation.ease });
    case 'rotation':
      return refreshRememberedMotion(document, tracks, start, end, { rotation: { direction: operation.rotation.direction, turns: operation.rotation.turns } });
    case 'path':
      return refreshRememberedMotion(document, tracks, start, end, { path: operation.path });
    case 'removePath':
      return refreshRememberedMotion(document, tracks, start, end, { path: null });
    case 'autoRefresh':
      return setRememberedAutoRefresh(document, tracks, start, end, operation.on);
    case 'detach':
      return detachRememberedMotion(document, tracks, start, end);
    case 'retime':
      return retimeRememberedChain(document, tracks, start, end, operation.frames, operation.shiftFollowing, operation.counts);
    case 'move':
      return moveRememberedChain(document, tracks, start, end, operation.destination, operation.track);
    case 'exchange':
      return exchangeRememberedChains(document, tracks, start, end, operation.destination, operation.track);
    case 'split':
      return splitRememberedMotion(document, tracks, start, end, operation.frame, operation.preserve);
    case 'promote':
      return promoteMotionPose(document, tracks, start, end, operation.frame);
    case 'subdivide':
      return subdivideRememberedMotion(document, tracks, start, end, operation.cuts);
    case 'reverse':
      return reverseRememberedChain(document, tracks, start, end);
    case 'position':
      return setRememberedPositionKey(document, tracks, start, end, operation.axis, operation.frame, operation.value);
    case 'scale':
      return setRememberedScaleKey(document, tracks, start, end, operation.axis, operation.frame, operation.value);
    case 'turn':
      return setRememberedTurnKey(document, tracks, start, end, operation.property, operation.frame, operation.value);
    case 'opacity':
      return setRememberedOpacityKey(document, tracks, start, end, operation.frame, operation.value);
    case 'color':
      return setRememberedColorKey(document, tracks, start, end, operation.property, operation.frame, operation.color);
    case 'opacityEasing':
      return editRememberedNumbers(document, tracks, start, end, operation.ease, options);
    case 'paintEasing':
      return editRememberedColors(document, tracks, start, end, operation.ease, options);
    case 'interval':
      return setRememberedInterval(document, tracks, start, end, operation.axis, operation.frame, operation.ease, options);
  }
}

/** Where the range stands after a retime, move or exchange (on `track` when the spans went to another one); none after any other operation. */
export function rangeAfter(operation: RememberedOperation, start: number, end: number): { start: number; end: number; track?: string } | undefined {
  if (operation.kind === 'retime') {
    const length = operation.counts ? operation.counts.reduce((sum, count) => sum + count - 1, 1) : operation.frames;
    return { start, end: start + length - 1 };
  }
  if (operation.kind === 'move' || operation.kind === 'exchange') {
    return { start: operation.destination, end: operation.destination + end - start, ...(operation.track !== undefined ? { track: operation.track } : {}) };
  }
  return undefined;
}
