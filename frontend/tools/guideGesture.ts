// Guides on the stage: a press on a ruler drags out a new guide of the axis
// that ruler drops, a press near a guide (Selection tool, or on a ruler) grabs
// it, moving follows the pointer, and releasing over a ruler removes the
// guide. While the guide is dragged the stage shows it moving; the release is
// one undo step "Edit guide". `guidePressHook` is the guides' step of the
// stage gestures' press order.
import type { Signal } from '@preact/signals';
import { installGestureChange, type Mutation } from '../document/editPipeline';
import { newId } from '../document/project';
import type { Guide, Matrix, Point } from '../document/records';
import { rulerAxes } from '../stage/stageView';
import type { PressHook } from './stageGestures';
import type { StagePointerEvent } from './stagePointerEvents';

export const GUIDE_LIMIT = 1000;
export const GUIDE_POSITION_LIMIT = 100_000;
/** Screen pixels within which a press grabs a guide. */
export const GUIDE_GRAB_DISTANCE = 4;
export const GUIDE_LIMIT_MESSAGE = 'A document holds at most 1,000 guides.';
export const GUIDE_EDIT_LABEL = 'Edit guide';

export type Ruler = 'top' | 'left';

/** The nearest guide within 4 screen pixels of the stage point, on its own axis. */
export function guideAt(guides: readonly Guide[] | undefined, point: Point, zoom: number): Guide | undefined {
  const reach = GUIDE_GRAB_DISTANCE / zoom;
  let found: Guide | undefined;
  let nearest = Infinity;
  for (const guide of guides ?? []) {
    const distance = Math.abs((guide.axis === 'x' ? point.x : point.y) - guide.position);
    if (distance <= reach && distance < nearest) {
      nearest = distance;
      found = guide;
    }
  }
  return found;
}

/** A guide position from a pointer coordinate: clamped to ±100,000. */
export function guidePosition(value: number): number {
  return Math.min(GUIDE_POSITION_LIMIT, Math.max(-GUIDE_POSITION_LIMIT, value));
}

/**
 * The axis of the guides a ruler drops under the view matrix: each ruler
 * measures the stage axis its screen direction is most aligned with, and
 * drops guides of the other axis.
 */
export function guideAxisOfRuler(matrix: Matrix, ruler: Ruler): 'x' | 'y' {
  return rulerAxes(matrix)[ruler].axis === 'x' ? 'y' : 'x';
}

export interface GuideContext {
  guides(): readonly Guide[] | undefined;
  zoom(): number;
  /** A CSS point of the stage canvas in stage coordinates. */
  toStage(point: Point): Point;
  /** The ruler under a CSS point of the canvas, while rulers are shown. */
  rulerAt(point: Point): Ruler | undefined;
  /** The axis of the guides a ruler drops: the axis it does not measure. */
  guideAxisOf(ruler: Ruler): 'x' | 'y';
  /** Guides are shown and not locked, no drawing jobs are queued and no Pen path is open. */
  available(): boolean;
  report(message: string): void;
}

/** A guide being dragged: its record as it would be stored, and whether the drag made it. */
export interface GuideDrag {
  guide: Guide;
  created: boolean;
}

/**
 * A press at a CSS point of the canvas: the drag it starts; "refused" when a
 * ruler press met the guide limit (the press is used up, with the message
 * reported); nothing when guides do not take the press.
 */
export function startGuideDrag(context: GuideContext, point: Point, selectionTool: boolean): GuideDrag | 'refused' | undefined {
  if (!context.available()) return undefined;
  const ruler = context.rulerAt(point);
  if (!ruler && !selectionTool) return undefined;
  const stage = context.toStage(point);
  const guides = context.guides() ?? [];
  const grabbed = guideAt(guides, stage, context.zoom());
  if (grabbed) return { guide: { ...grabbed }, created: false };
  if (!ruler) return undefined;
  if (guides.length >= GUIDE_LIMIT) {
    context.report(GUIDE_LIMIT_MESSAGE);
    return 'refused';
  }
  const axis = context.guideAxisOf(ruler);
  return { guide: { id: newId(), axis, position: guidePosition(stage[axis]) }, created: true };
}

/** The drag with the guide under the pointer's CSS point. */
export function moveGuideDrag(context: GuideContext, drag: GuideDrag, point: Point): GuideDrag {
  const position = guidePosition(context.toStage(point)[drag.guide.axis]);
  if (!Number.isFinite(position) || position === drag.guide.position) return drag;
  return { ...drag, guide: { ...drag.guide, position } };
}

/** The release's change of the document; nothing when a new guide goes back onto a ruler. */
export function finishGuideDrag(context: GuideContext, drag: GuideDrag, point: Point): Mutation | undefined {
  const remove = context.rulerAt(point) !== undefined;
  const guide = moveGuideDrag(context, drag, point).guide;
  if (remove && drag.created) return undefined;
  return (document) => {
    const guides = document.guides ?? [];
    const index = guides.findIndex((candidate) => candidate.id === guide.id);
    if (remove) {
      if (index >= 0) guides.splice(index, 1);
    } else if (index >= 0) {
      guides[index].position = guide.position;
    } else {
      guides.push({ ...guide });
    }
    if (guides.length > 0) document.guides = guides;
    else delete document.guides;
  };
}

export interface GuidePressContext extends GuideContext {
  /** A pointer event's CSS point on the stage canvas. */
  canvasPoint(event: StagePointerEvent): Point;
  /** The guide being dragged, drawn by the stage in place of the stored one. */
  moving: Signal<Guide | null>;
}

/**
 * The guides' press step: a guide drag becomes the "guide" gesture, whose
 * release installs the change for the gesture pipeline to record as "Edit guide".
 */
export function guidePressHook(context: GuidePressContext): PressHook {
  return (press, begin) => {
    const started = startGuideDrag(context, context.canvasPoint(press.event), press.tool === 'select');
    if (started === undefined) return false;
    if (started === 'refused') return true;
    let drag = started;
    context.moving.value = drag.guide;
    begin('guide', {
      move(_gesture, _point, event) {
        drag = moveGuideDrag(context, drag, context.canvasPoint(event));
        context.moving.value = drag.guide;
      },
      release(_gesture, _point, event) {
        context.moving.value = null;
        const mutation = finishGuideDrag(context, drag, context.canvasPoint(event));
        if (!mutation) return;
        installGestureChange(press.store, mutation);
        return GUIDE_EDIT_LABEL;
      },
      cancel() {
        context.moving.value = null;
      },
    });
    return true;
  };
}
