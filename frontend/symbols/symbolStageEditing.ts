// Presses and drags over the symbol timeline preview while one of the stage
// motion editors is drawn there. The node-hint editor takes every press (a
// press on an interior anchor of the chosen side picks it, a miss edits
// nothing); the path editor takes a press while freehand capture is on or on
// one of its handles; every other press goes to the preview's own artwork
// tools. Points are in symbol units; hit radii are screen pixels turned into
// symbol units with the preview's measured scale.
import type { MotionPath } from '../document/motionPath';
import type { Point } from '../document/records';
import {
  hitPathHandle,
  hitPreviewAnchor,
  moveHandle,
  pathHandles,
  stageHintRadius,
  stagePathRadii,
  stagePressOwner,
  type NodePairPreview,
  type PathHandle,
} from '../motion/motionControls';

/** What a press over the preview can reach. */
export interface SymbolStageTarget {
  overlay: 'hints' | 'path' | undefined;
  /** Screen pixels per symbol unit. */
  stageScale: number;
  hints?: { preview?: NodePairPreview; side: 'source' | 'target' };
  path?: { path: MotionPath; start: Point; end: Point; capturing: boolean };
}

export type SymbolStagePress = { owner: 'hints'; anchor?: number } | { owner: 'capture' } | { owner: 'handle'; handle: PathHandle } | { owner: 'tools' };

/** Who takes a primary press at `point`. */
export function symbolStagePress(target: SymbolStageTarget, point: Point): SymbolStagePress {
  const hintMode = target.overlay === 'hints';
  const path = target.overlay === 'path' ? target.path : undefined;
  const handle = path && !path.capturing ? hitPathHandle(pathHandles(path.path, path.start, path.end), point, stagePathRadii(target.stageScale).handle) : undefined;
  const owner = stagePressOwner({ hintMode, capturing: path?.capturing === true, onHandle: handle !== undefined });
  if (owner === 'hints') {
    const preview = target.hints?.preview;
    const anchor = preview ? hitPreviewAnchor(preview[target.hints!.side], point, stageHintRadius(target.stageScale)) : undefined;
    return anchor === undefined ? { owner } : { owner, anchor };
  }
  if (owner === 'handle') return { owner, handle: handle! };
  return { owner };
}

/** A path handle being dragged: where it was grabbed and the path held when the drag began. */
export interface SymbolPathDrag {
  handle: PathHandle;
  from: Point;
  held: MotionPath;
}

/**
 * The path with the dragged handle moved by the pointer's offset from where it
 * was grabbed; null when the point is unresolved, which ends the drag with the
 * held path restored.
 */
export function draggedSymbolPath(drag: SymbolPathDrag, point: Point): MotionPath | null {
  if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return null;
  return moveHandle(drag.held, drag.handle, point.x - drag.from.x, point.y - drag.from.y);
}
