// The "Two-bone rig" controls: each command edits the key shown at the
// current frame of the active layer (or, for in-between poses, the keys
// between two pose keys) and records one undo step.
import { cloneJson } from '../base/plainData';
import { applyValidatedEdit } from '../document/editPipeline';
import type { EditorStore } from '../document/editorStore';
import { setStatus } from '../document/editorView';
import { keyAtFrame } from '../document/project';
import type { Point, Project, Shape } from '../document/records';
import { validateProject } from '../document/validateProject';
import { applyMatrix, shapeMatrix } from '../geometry/shapeMatrix';
import { attachToBone, bindRig, detachFromBone, generateBonePoses, poseRig, removeRig, rigContext, writeRigKey } from '../motion/boneRigs';

export type BoneCommand =
  | { kind: 'bind' }
  | { kind: 'remove' }
  | { kind: 'attach' }
  | { kind: 'detach' }
  | { kind: 'pose'; target: Point; side: number }
  /** Frames counted from 1. */
  | { kind: 'inBetween'; first: number; last: number };

export const BONE_LABELS: Record<BoneCommand['kind'], string> = {
  bind: 'Bind two-bone rig',
  remove: 'Remove bone bindings',
  attach: 'Attach artwork to bone',
  detach: 'Detach artwork from bone',
  pose: 'Set bone pose',
  inBetween: 'Generate in-between bone poses',
};

/** Runs one command; a refusal goes to the status line. Answers whether an undo step was recorded. */
export function runBoneCommand(store: EditorStore, command: BoneCommand, busy: boolean): boolean {
  if (busy) return false;
  const state = store.state;
  const layerId = state.activeLayerId.value;
  const selected = [...state.selection.value];
  let result: Project | undefined;
  try {
    const copy = cloneJson(state.document.value);
    let changed: boolean;
    if (command.kind === 'inBetween') changed = generateBonePoses(copy, layerId, selected, command.first - 1, command.last - 1);
    else {
      const context = rigContext(copy, layerId, state.frame.value, selected);
      const shapes =
        command.kind === 'bind'
          ? bindRig(context)
          : command.kind === 'remove'
            ? removeRig(context)
            : command.kind === 'attach'
              ? attachToBone(context)
              : command.kind === 'detach'
                ? detachFromBone(context)
                : poseRig(context, command.target, command.side);
      changed = writeRigKey(context, shapes);
    }
    if (!changed) return false;
    validateProject(copy);
    result = copy;
  } catch (error) {
    setStatus(store, error instanceof Error ? error.message : String(error));
    return false;
  }
  return applyValidatedEdit(store, BONE_LABELS[command.kind], () => result) !== undefined;
}

export type RigSelection = { kind: 'none' } | { kind: 'lines' } | { kind: 'attach' } | { kind: 'detach' } | { kind: 'rig'; tip: Point };

/** What the two selected items of the shown key offer: binding, attaching or detaching, or posing a rig. */
export function rigSelection(store: EditorStore): RigSelection {
  const state = store.state;
  const layer = state.document.value.layers.find((candidate) => candidate.id === state.activeLayerId.value);
  const ids = state.selection.value;
  if (!layer || layer.keys.length === 0 || ids.length !== 2) return { kind: 'none' };
  const shapes = ids.map((id) => keyAtFrame(layer, state.frame.value).shapes.find((shape) => shape.id === id));
  if (shapes.some((shape) => !shape)) return { kind: 'none' };
  const [a, b] = shapes as [Shape, Shape];
  if (a.bone && b.bone && a.bone.rigId === b.bone.rigId && a.bone.role !== b.bone.role) {
    const lower = a.bone.role === 'lower' ? a : b;
    const tip = lower.points[1 - lower.bone!.start];
    return { kind: 'rig', tip: tip ? applyMatrix(shapeMatrix(lower), tip) : { x: 0, y: 0 } };
  }
  if (a.bone || b.bone) {
    const item = a.bone ? b : a;
    if (item.bone) return { kind: 'none' };
    return item.boneAttachment ? { kind: 'detach' } : { kind: 'attach' };
  }
  return a.kind === 'line' && b.kind === 'line' ? { kind: 'lines' } : { kind: 'none' };
}
